// The start and end of a run: banner, mode and name questions, the run's files, end-of-run messages.
#include "dialogue/program.hpp"

#include <cerrno>
#include <utility>

#include "conversion/file_names.hpp"
#include "dialogue/option1.hpp"
#include "dialogue/session_resume.hpp"
#include "dialogue/station_setup.hpp"
#include "formats/free_form.hpp"
#include "formats/system_files.hpp"
#include "formats/trace_file.hpp"

namespace tracekit {

namespace {

// The blank that opens each string is its line-control character, which is not shown at the start
// of a screen line; a text added without it would lose its first letter.
const char* const banner[] = {
    " ",
    "  ",
    " you to create your ionogram trace data file, and",
    " transform it into an PRX file so as to be able ",
    " to use Program TOVA for inversion of electron ",
    " density profiles.",
};

const char* const mode_explanation[] = {
    " There are two options:",
    " OPTION 0: To help you to input your ionogram trace data and ",
    "           create a trace data file with a specific format; ",
    "           Once you try to input few ionogram data and see",
    "           the created trace data file, you will understand",
    "           this specific format.",
    "           You can use your own way to create the trace data",
    "           file. Please be advised to use the same data format.",
    " OPTION 1: To transform the trace data file with the format",
    "           as specified in OPTION 0 into PRX format.",
};

const char* const option0_closing[] = {
    " Now you can type \"tracekit\" to invoke the",
    " Program and select OPTION 1 to transform it",
    " into PRX format.",
};

constexpr const char* mode_prompt = " SELECT 0 or 1: ";
constexpr const char* name_prompt = " ENTER your f-h' data file PATH+NAME: ";

void show_cannot_open(Console& console, const std::string& name, const std::string& reason) {
    write_record(console, " ERROR: Cannot open \"" + name + "\": " + reason);
}

// The mode answer: the first two characters as one integer field, blanks
// ignored, a field of blanks reading as 0.
bool read_mode_field(const std::string& line, int& mode) {
    // Blanks are dropped before parsing, so "1 " and " 1" both leave the field "1", and "0 1"
    // leaves "0" because its third character is never looked at.
    std::string field;
    for (char c : line.substr(0, 2)) {
        if (c != ' ') field += c;
    }
    // An empty line, or one that begins with two blanks, therefore selects option 0; even "  1"
    // does.
    if (field.empty()) {
        mode = 0;
        return true;
    }
    const std::optional<std::int16_t> value = parse_integer_item(field);
    if (!value) return false;
    mode = *value;
    return true;
}

// Opens the files of the run for the accepted name. Returns false, with the
// reason shown, when the name must be asked again.
bool open_run_files(Console& console, RunState& state) {
    const std::string& name = state.trace_file_name;
    if (state.run_mode == 0) {
        // Taken before the file is looked at, so that what is shown of it
        // cannot change under another writer.
        TraceFileLockAttempt attempt = try_lock_trace_file(name);
        if (attempt.outcome == TraceFileLockOutcome::held_by_other) {
            write_record(console,
                         " NOTE: The file \"" + name + "\" is being written by another tracekit; give another name.");
            return false;
        }
        if (attempt.outcome == TraceFileLockOutcome::failed) {
            show_cannot_open(console, name, attempt.reason);
            return false;
        }
        // The lock moves into the run state because it has to outlast this function while the file
        // is written. From here on, each path that returns false must release it first, since the
        // operator is then asked for another name.
        state.trace_lock = std::move(attempt.lock);
        ContinuationPoint point;
        const ExistingFileChoice choice = ask_about_existing_file(console, name, point);
        if (choice == ExistingFileChoice::give_another_name) {
            state.trace_lock.release();
            return false;
        }
        // The two ways of opening report failure differently: open_continued_file returns its
        // reason as text, while open_output throws. Both end up in this string, and an empty one
        // means that the file is open and the lock stays held.
        std::string failure;
        try {
            if (choice == ExistingFileChoice::continue_file) {
                failure = open_continued_file(state, point);
            } else {
                open_output(state.trace_output, name);
            }
        } catch (const FileOpenError& open_failure) {
            failure = open_failure.reason();
        }
        if (failure.empty()) return true;
        state.trace_lock.release();
        show_cannot_open(console, name, failure);
        return false;
    }
    // Receives the identity of the opened data file, which open_prx_output is given below along
    // with the PRX name.
    FileIdentity input;
    try {
        open_trace_input(state.trace_input, name, input);
    } catch (const FileOpenError& failure) {
        show_cannot_open(console, name, failure.reason());
        return false;
    }
    // Names that differ as text can still lead to one file: "x1.Prx" passes derive_prx_file_name
    // and gives "x1.PRX", which is the same file where the file system ignores case. The test has
    // to come before the PRX file is opened for output. The input is closed on this and the next
    // refusal so that another name can be opened on the same stream.
    if (same_file(name, state.prx_file_name)) {
        state.trace_input.close();
        write_record(console, " NOTE: Your f-h' data file and the PRX file would be the same file.");
        return false;
    }
    try {
        open_prx_output(state.prx_file, state.prx_file_name, &input);
    } catch (const FileOpenError& failure) {
        state.trace_input.close();
        show_cannot_open(console, state.prx_file_name, failure.reason());
        return false;
    }
    return true;
}

// Closes a written file; throws when what was written cannot be completed.
void close_written_file(std::ofstream& file, const std::string& name) {
    // In option 1 the trace data file is only read, so this output stream was never opened and
    // there is nothing to complete.
    if (!file.is_open()) return;
    // Cleared so that a value left by some earlier call is not taken for the reason of this close.
    errno = 0;
    file.close();
    // Closing does not clear the stream's state, so a write that failed earlier is caught here as
    // well as a failure to write out the last buffered data.
    if (!file.fail()) return;
    const std::string reason = write_failure_reason();
    throw FileWriteError(name, reason);
}

// Ends the screen and writes the one line of an abnormal end. Returns its exit status.
int report_abnormal_end(Console& console, std::ostream& err, const std::string& what) {
    // The console goes first, so that an open prompt line is ended before the error line appears
    // below it.
    end_console_output(console);
    err << "tracekit: " << what << '\n';
    err.flush();
    return 1;
}

}  // namespace

// Repeats the question, without a message, until the field reads as 0 or 1; "10" is parsed as ten
// and asked again. The end of the input leaves the loop through the exception of
// require_answer_line.
int ask_run_mode(Console& console) {
    for (;;) {
        write_empty_line(console);
        write_prompt(console, mode_prompt);
        const std::string line = require_answer_line(console, mode_prompt);
        int mode = 0;
        if (read_mode_field(line, mode) && (mode == 0 || mode == 1)) return mode;
    }
}

// Asks until a name is accepted and its files are open. An empty or blank line just brings the
// prompt back, a PRX name is refused with a note, and for other refusals open_run_files has
// already shown the reason.
void ask_trace_file_name(Console& console, RunState& state) {
    write_empty_line(console);
    for (;;) {
        write_prompt(console, name_prompt);
        const std::string name = trimmed_file_name(require_answer_line(console, name_prompt));
        if (name.empty()) continue;
        std::string prx_name;
        if (!derive_prx_file_name(name, prx_name)) {
            write_empty_line(console);
            write_record(console, " NOTE: Your f-h' data file is NOT an PRX file.");
            write_record(console, "       So you should not name it as XXXX.PRX.");
            write_empty_line(console);
            continue;
        }
        // Both names must be stored before open_run_files is called, because it takes them from
        // the state. After a refusal they keep the rejected values until the next accepted name
        // replaces them.
        state.trace_file_name = name;
        state.prx_file_name = prx_name;
        if (open_run_files(console, state)) return;
    }
}

// Completes the files before any message, so that "has been created" is shown only once closing
// them has succeeded; a failure leaves by exception instead. The lock is released after the trace
// data file is closed, not before, so that no other run can take the file while buffered lines are
// still being written.
void report_end_of_run(Console& console, RunState& state) {
    close_written_file(state.trace_output, state.trace_file_name);
    state.trace_lock.release();
    if (state.trace_input.is_open()) state.trace_input.close();
    put_partial_file_in_place(state.prx_file);
    const std::string& name = state.trace_file_name;
    write_empty_line(console);
    if (state.run_mode == 0) {
        write_record(console, " The trace data file \"" + name + "\" has been created.");
        for (const char* record : option0_closing) write_record(console, record);
        return;
    }
    write_record(console, " The PRX file \"" + state.prx_file_name +
                              "\" has been created");
    write_record(console, " according to your trace data file \"" + name + "\".");
    write_empty_line(console);
}

// Runs the dialogue from banner to closing message and turns its outcome into the exit status: 0
// after a complete run, 1 after a fatal data error or an exception caught here.
int run_program(std::istream& in, std::ostream& out, std::ostream& err, const ProgramSettings& settings) {
    Console console{in, out};
    RunState state;
    use_map_directories(settings, std::make_shared<Fof2MapCache>(), state.records.coefficients);
    try {
        write_empty_line(console);
        for (const char* record : banner) write_record(console, record);
        write_empty_line(console);
        for (const char* record : mode_explanation) write_record(console, record);
        state.run_mode = ask_run_mode(console);
        ask_trace_file_name(console, state);
        if (state.run_mode == 0 && state.continues_file) {
            continue_ionogram_entry(state, console);
        } else if (state.run_mode == 0) {
            run_station_setup(state, console);
        } else if (!convert_trace_file(state, console)) {
            // convert_trace_file has already dealt with the files and shown its messages, so
            // report_end_of_run is skipped; it would announce a finished PRX file.
            flush_console(console);
            return 1;
        }
        report_end_of_run(console, state);
        // Flushed before success is returned, so that output the console refuses only now raises
        // an exception instead of passing as status 0.
        flush_console(console);
        return 0;
    } catch (const TraceFileWriteError& failure) {
        // The writers know the stream only; the name is here.
        return report_abnormal_end(console, err, "cannot write to the trace data file \"" +
                                                     state.trace_file_name + "\": " + failure.reason());
    } catch (const std::exception& failure) {
        return report_abnormal_end(console, err, failure.what());
    }
}

}  // namespace tracekit
