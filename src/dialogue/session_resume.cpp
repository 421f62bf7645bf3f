/*
 * Decides what OPTION 0 does with a file that already exists, and prepares the file when the
 * operator chooses to continue it. ask_about_existing_file surveys the file without changing it
 * and fills in a ContinuationPoint. open_continued_file takes that same point, cuts off whatever
 * follows the last complete ionogram, opens the stream to append and takes the station from the
 * file. continue_ionogram_entry must come after it, because it reads the station from the run
 * records. The file on disk must not change between survey and cut, since the cut relies on the
 * surveyed length.
 */
#include "dialogue/session_resume.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "checks/calendar.hpp"
#include "dialogue/ionogram_entry.hpp"
#include "dialogue/station_setup.hpp"
#include "formats/control_characters.hpp"
#include "formats/system_files.hpp"
#include "formats/trace_file.hpp"

namespace tracekit {

namespace {

constexpr const char* continue_prompt = " Continue it (C), overwrite it (Y) or give another name (N)? ";
constexpr const char* overwrite_prompt = " Overwrite it? (Y/N): ";
// Writes value with at least `digits` digits, zeros in front.
std::string zero_padded(int value, std::size_t digits) {
    // The sign is kept apart so that `digits` counts digits alone: 7 with two digits gives "07",
    // and -5 gives "-05".
    std::string text = std::to_string(value < 0 ? -value : value);
    if (text.size() < digits) text.insert(0, digits - text.size(), '0');
    return value < 0 ? "-" + text : text;
}

// An observation time as "YYYY-MM-DD HH:MM:SS UT", the year widened as the
// calendar check widens it.
std::string describe_observation_time(const ObservationTime& time) {
    const std::int16_t full_year = check_observation_date(time.year, time.month, time.day).full_year;
    return zero_padded(full_year, 4) + "-" + zero_padded(time.month, 2) + "-" + zero_padded(time.day, 2) + " " +
           zero_padded(time.hour, 2) + ":" + zero_padded(time.minute, 2) + ":" + zero_padded(time.second, 2) +
           " UT";
}

// Shows what a file that can be continued holds, and what continuing cuts off.
void show_file_contents(Console& console, const ContinuationPoint& point) {
    const std::string& name = point.station.station_name;
    // Trailing blanks are dropped from the name; one that is empty or all blanks shows as an empty
    // pair of quotes.
    const std::size_t last = name.find_last_not_of(' ');
    // The name comes from the file: its control characters are shown escaped.
    const std::string station =
        last == std::string::npos ? std::string() : escape_control_characters(name.substr(0, last + 1), Tab::escaped);
    const std::string ionograms = point.complete_ionograms == 1 ? " ionogram" : " ionograms";
    std::string holds =
        " It holds the station \"" + station + "\" and " + std::to_string(point.complete_ionograms) + ionograms;
    if (point.complete_ionograms > 0) holds += ", the last at " + describe_observation_time(point.last_complete_time);
    write_record(console, holds + ".");
    // Equal lengths mean that nothing follows the last complete ionogram, so continuing removes
    // nothing and no note is due.
    if (point.complete_end == point.file_size) return;
    // The leftover is either an end marker or a broken-off ionogram. The early return keeps the
    // second note from following the first.
    if (point.end_marker) {
        write_record(console,
                     " NOTE: The file ends with an end marker after its last ionogram; continuing removes it.");
        return;
    }
    const std::string time =
        point.incomplete_time_known ? " (" + describe_observation_time(point.incomplete_time) + ")" : std::string();
    write_record(console, " NOTE: The last ionogram" + time + " is incomplete; continuing will enter it again.");
}

// Cuts a file back to its first `length` bytes, on a descriptor opened for
// the purpose. Returns an empty text, else the system's reason.
std::string cut_file(const std::string& name, std::uint64_t length) {
    errno = 0;
    // Without O_CREAT and O_TRUNC a missing file is not created and an existing one keeps its
    // contents, so a failed open changes nothing.
    const int descriptor = ::open(name.c_str(), O_WRONLY | O_CLOEXEC);
    if (descriptor < 0) return system_reason("cannot be opened for writing");
    const bool cut = ::ftruncate(descriptor, static_cast<off_t>(length)) == 0;
    // close may overwrite errno, so the result of ftruncate is saved here and put back before the
    // reason is worded.
    const int cut_error = errno;
    ::close(descriptor);
    errno = cut ? 0 : cut_error;
    return cut ? std::string() : system_reason("cannot be cut back");
}

}  // namespace

ExistingFileChoice ask_about_existing_file(Console& console, const std::string& name, ContinuationPoint& point) {
    std::error_code error;
    // On failure file_size returns the largest value of its type, not 0, so `error` is tested last
    // to catch that case.
    if (!std::filesystem::is_regular_file(name, error) || std::filesystem::file_size(name, error) == 0 || error) {
        return ExistingFileChoice::write_from_start;
    }
    write_record(console, " NOTE: The file \"" + name + "\" already exists.");
    std::ifstream file;
    std::string failure;
    // A failed open becomes a text instead of leaving the function, so an unreadable file reaches
    // the same overwrite question as one that the survey rejects.
    try {
        open_trace_input(file, name);
    } catch (const FileOpenError& open_failure) {
        failure = open_failure.reason();
    }
    const TraceFileSurvey survey =
        failure.empty() ? survey_trace_file(file)
                        : TraceFileSurvey{false, " NOTE: The file cannot be read (" + failure + "), so it cannot be continued.",
                                          0, ContinuationPoint{}, {}};
    if (!survey.continuable) {
        write_record(console, survey.reason);
        write_prompt(console, overwrite_prompt);
        const std::string answer = read_text_answer(console, 1, overwrite_prompt);
        return answer == "Y" || answer == "y" ? ExistingFileChoice::write_from_start
                                              : ExistingFileChoice::give_another_name;
    }
    // `point` is assigned on this path only; after any return above, the caller's value is
    // unchanged.
    point = survey.point;
    show_file_contents(console, point);
    // Unlike the overwrite question, this one has no default: any other answer asks again.
    for (;;) {
        write_prompt(console, continue_prompt);
        const char answer = read_text_answer(console, 1, continue_prompt)[0];
        if (answer == 'C' || answer == 'c') return ExistingFileChoice::continue_file;
        if (answer == 'Y' || answer == 'y') return ExistingFileChoice::write_from_start;
        if (answer == 'N' || answer == 'n') return ExistingFileChoice::give_another_name;
    }
}

std::string open_continued_file(RunState& state, const ContinuationPoint& point) {
    const std::string& name = state.trace_file_name;
    // The cut has to precede the opening to append, so that new lines start at complete_end. With
    // complete_end 1200 and file_size 1500, the last 300 bytes go.
    if (point.complete_end < point.file_size) {
        const std::string cut_failure = cut_file(name, point.complete_end);
        if (!cut_failure.empty()) return cut_failure;
    }
    open_output_appending(state.trace_output, name);
    // A last end line saved without its line ending gets one, so that the
    // next line does not join it.
    if (point.last_line_unended) {
        try {
            write_line_ending(state.trace_output, point.last_line_ends_in_cr);
        } catch (const TraceFileWriteError& failure) {
            return failure.reason();
        }
    }
    // The run records change only after the file is ready, so a failure above leaves station and
    // continues_file as they were.
    state.records.station = point.station;
    state.continues_file = true;
    return std::string();
}

void continue_ionogram_entry(RunState& state, Console& console) {
    show_reference_values(console, state.records.station.latitude, state.records.station.longitude);
    run_ionogram_entry(state, console);
}

}  // namespace tracekit
