#include "dialogue/session_resume.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <system_error>
#include <vector>

#include "checks/calendar.hpp"
#include "dialogue/ionogram_entry.hpp"
#include "dialogue/station_setup.hpp"
#include "entry/station_rules.hpp"
#include "formats/system_files.hpp"
#include "formats/trace_file.hpp"

namespace tracekit {

namespace {

constexpr const char* continue_prompt = " Continue it (C), overwrite it (Y) or give another name (N)? ";
constexpr const char* overwrite_prompt = " Overwrite it? (Y/N): ";
constexpr const char* no_station_constants_reason =
    " NOTE: The file holds no station constants, so it cannot be continued.";
constexpr std::size_t zero_byte_scan_block = 65536;  // bytes read at a time

// How the reading of a layer, or of an ionogram block, ended.
enum class BlockEnd { complete, incomplete, unreadable };

// The record saying that line `line_number` stops a file from being continued.
std::string unreadable_line_reason(int line_number) {
    return " NOTE: Line " + std::to_string(line_number) +
           " cannot be read as a trace data file, so it cannot be continued.";
}

// A survey of a file that cannot be continued, with the record saying why.
TraceFileSurvey refused(std::string reason) {
    TraceFileSurvey survey;
    survey.reason = std::move(reason);
    return survey;
}

// Reads the whole file once.
//
//   size  out  its length in bytes
//
// Returns the number of the first line that holds a zero byte, 0 when none
// does. Leaves the file at its beginning.
int first_line_with_zero_byte(std::istream& file, std::uint64_t& size) {
    std::vector<char> block(zero_byte_scan_block);
    int line_number = 1;
    int found = 0;
    size = 0;
    while (found == 0 && (file.read(block.data(), static_cast<std::streamsize>(block.size())) || file.gcount() > 0)) {
        const std::size_t count = static_cast<std::size_t>(file.gcount());
        for (std::size_t k = 0; k < count && found == 0; ++k) {
            if (block[k] == '\0') found = line_number;
            if (block[k] == '\n') ++line_number;
        }
        size += count;
    }
    file.clear();
    file.seekg(0);
    return found;
}

// True when the line the reader took last was the file's last line and had
// no line ending: a write that did not finish.
bool unfinished_line(const TraceFileReader& reader) { return reader.in.eof(); }

// The reader's position, in bytes from the start of the file; -1 when unknown.
std::int64_t byte_position(TraceFileReader& reader) {
    return static_cast<std::int64_t>(static_cast<std::streamoff>(reader.in.tellg()));
}

// Reads one layer's lines: its critical frequency, its points and its end line.
BlockEnd read_layer_lines(TraceFileReader& reader) {
    float critical_frequency = 0.0f;
    int value_line = 0;
    const ReadStatus status = read_critical_frequency(reader, critical_frequency, value_line);
    if (status == ReadStatus::end_of_input || unfinished_line(reader)) return BlockEnd::incomplete;
    if (status == ReadStatus::unreadable) return BlockEnd::unreadable;
    for (;;) {
        TracePoint point;
        int frequency_line = 0;
        const ReadStatus point_status = read_trace_point(reader, point, frequency_line);
        if (point_status == ReadStatus::end_of_input || unfinished_line(reader)) return BlockEnd::incomplete;
        // Anything but a point is the layer's end line.
        if (point_status == ReadStatus::unreadable) return BlockEnd::complete;
    }
}

// Reads one ionogram block from its time line on. A time line must hold a
// valid date: a blank or all-zero line ends the data for the conversion, so
// nothing appended after it would ever be converted.
//
//   time        out  the block's time as written
//   time_known  out  the time line is whole and valid
BlockEnd read_ionogram_block(TraceFileReader& reader, ObservationTime& time, bool& time_known) {
    time_known = false;
    const ReadStatus status = read_time_line(reader, time);
    if (status == ReadStatus::end_of_input || unfinished_line(reader)) return BlockEnd::incomplete;
    if (status == ReadStatus::unreadable) return BlockEnd::unreadable;
    std::int16_t full_year = 0;
    std::int16_t day_of_year = 0;
    std::int32_t error_code = date_valid;
    check_observation_date(time.year, time.month, time.day, full_year, day_of_year, error_code);
    if (error_code != date_valid) return BlockEnd::unreadable;
    time_known = true;
    for (int layer = 0; layer < 3; ++layer) {
        const BlockEnd end = read_layer_lines(reader);
        if (end != BlockEnd::complete) return end;
    }
    return BlockEnd::complete;
}

// The survey once the zero-byte scan has passed.
TraceFileSurvey survey_lines(TraceFileReader& reader, std::uint64_t file_size) {
    TraceFileSurvey survey;
    ContinuationPoint& point = survey.point;
    point.file_size = file_size;
    if (!read_station_name_line(reader, point.station.station_name) || unfinished_line(reader)) {
        return refused(no_station_constants_reason);
    }
    const ReadStatus constants_status = read_station_constants_line(reader, point.station);
    if (constants_status == ReadStatus::end_of_input || unfinished_line(reader)) {
        return refused(no_station_constants_reason);
    }
    if (constants_status == ReadStatus::unreadable || !station_constants_accepted(point.station)) {
        return refused(unreadable_line_reason(reader.line_number));
    }
    std::int64_t position = byte_position(reader);
    if (position < 0) return refused(unreadable_line_reason(reader.line_number + 1));
    point.complete_end = static_cast<std::uint64_t>(position);
    survey.continuable = true;

    // Complete blocks, up to the end of the file or an incomplete last block.
    for (;;) {
        if (point.complete_end == file_size) return survey;
        ObservationTime time;
        bool time_known = false;
        const BlockEnd end = read_ionogram_block(reader, time, time_known);
        if (end == BlockEnd::unreadable) return refused(unreadable_line_reason(reader.line_number));
        if (end == BlockEnd::incomplete) {
            point.incomplete_time_known = time_known;
            point.incomplete_time = time;
            return survey;
        }
        position = byte_position(reader);
        if (position < 0) return refused(unreadable_line_reason(reader.line_number + 1));
        ++point.complete_ionograms;
        point.last_complete_time = time;
        point.complete_end = static_cast<std::uint64_t>(position);
    }
}

// Writes value with at least `digits` digits, zeros in front.
std::string zero_padded(int value, std::size_t digits) {
    std::string text = std::to_string(value < 0 ? -value : value);
    if (text.size() < digits) text.insert(0, digits - text.size(), '0');
    return value < 0 ? "-" + text : text;
}

// An observation time as "YYYY-MM-DD HH:MM:SS UT", the year widened as the
// calendar check widens it.
std::string describe_observation_time(const ObservationTime& time) {
    std::int16_t full_year = 0;
    std::int16_t day_of_year = 0;
    std::int32_t error_code = date_valid;
    check_observation_date(time.year, time.month, time.day, full_year, day_of_year, error_code);
    return zero_padded(full_year, 4) + "-" + zero_padded(time.month, 2) + "-" + zero_padded(time.day, 2) + " " +
           zero_padded(time.hour, 2) + ":" + zero_padded(time.minute, 2) + ":" + zero_padded(time.second, 2) +
           " UT";
}

// Shows what a file that can be continued holds, and what continuing cuts off.
void show_file_contents(Console& console, const ContinuationPoint& point) {
    const std::string& name = point.station.station_name;
    const std::size_t last = name.find_last_not_of(' ');
    const std::string station = last == std::string::npos ? std::string() : name.substr(0, last + 1);
    std::string holds = " It holds the station \"" + station + "\" and " + std::to_string(point.complete_ionograms) +
                        " ionograms";
    if (point.complete_ionograms > 0) holds += ", the last at " + describe_observation_time(point.last_complete_time);
    write_record(console, holds + ".");
    if (point.complete_end == point.file_size) return;
    const std::string time =
        point.incomplete_time_known ? " (" + describe_observation_time(point.incomplete_time) + ")" : std::string();
    write_record(console, " NOTE: The last ionogram" + time + " is incomplete; continuing will enter it again.");
}

// Cuts a file back to its first `length` bytes, on a descriptor opened for
// the purpose. Returns an empty text, else the system's reason.
std::string cut_file(const std::string& name, std::uint64_t length) {
    errno = 0;
    const int descriptor = ::open(name.c_str(), O_WRONLY | O_CLOEXEC);
    if (descriptor < 0) return system_reason("cannot be opened for writing");
    const bool cut = ::ftruncate(descriptor, static_cast<off_t>(length)) == 0;
    const int cut_error = errno;
    ::close(descriptor);
    errno = cut ? 0 : cut_error;
    return cut ? std::string() : system_reason("cannot be cut back");
}

}  // namespace

TraceFileSurvey survey_trace_file(std::istream& file) {
    std::uint64_t file_size = 0;
    const int zero_byte_line = first_line_with_zero_byte(file, file_size);
    if (zero_byte_line != 0) return refused(unreadable_line_reason(zero_byte_line));
    TraceFileReader reader{file};
    try {
        return survey_lines(reader, file_size);
    } catch (const TraceFileReadError&) {
        return refused(unreadable_line_reason(reader.line_number + 1));
    }
}

ExistingFileChoice ask_about_existing_file(Console& console, const std::string& name, ContinuationPoint& point) {
    std::error_code error;
    if (!std::filesystem::is_regular_file(name, error) || std::filesystem::file_size(name, error) == 0 || error) {
        return ExistingFileChoice::write_from_start;
    }
    write_record(console, " NOTE: The file \"" + name + "\" already exists.");
    std::ifstream file;
    const std::string failure = open_trace_input(file, name);
    const TraceFileSurvey survey =
        failure.empty() ? survey_trace_file(file)
                        : refused(" NOTE: The file cannot be read (" + failure + "), so it cannot be continued.");
    if (!survey.continuable) {
        write_record(console, survey.reason);
        write_prompt(console, overwrite_prompt);
        const std::string answer = read_text_answer(console, 1, overwrite_prompt);
        return answer == "Y" || answer == "y" ? ExistingFileChoice::write_from_start
                                              : ExistingFileChoice::give_another_name;
    }
    point = survey.point;
    show_file_contents(console, point);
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
    if (point.complete_end < point.file_size) {
        const std::string cut_failure = cut_file(name, point.complete_end);
        if (!cut_failure.empty()) return cut_failure;
    }
    const std::string failure = open_output_appending(state.trace_output, name);
    if (!failure.empty()) return failure;
    state.records.station = point.station;
    state.continues_file = true;
    return std::string();
}

void continue_ionogram_entry(RunState& state, Console& console) {
    show_reference_values(console, state.records.station.latitude, state.records.station.longitude);
    run_ionogram_entry(state, console);
}

}  // namespace tracekit
