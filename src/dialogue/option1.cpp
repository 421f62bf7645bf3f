#include "dialogue/option1.hpp"

#include <cerrno>

#include "conversion/trace_conversion.hpp"
#include "formats/control_characters.hpp"
#include "formats/system_files.hpp"
#include "formats/trace_file.hpp"

namespace tracekit {

namespace {

constexpr const char* stop_text = " Stop - Program terminated.";

// The error that ends the run when the PRX file refuses its records, with the
// reason of the failed write (errno).
PrxWriteError prx_write_failure(const std::string& prx_file_name) {
    const std::string reason = write_failure_reason();
    return PrxWriteError("cannot write to \"" + prx_file_name + "\": " + reason);
}

}  // namespace

void show_time_echo(Console& console, const ObservationTime& time) {
    write_empty_line(console);
    write_record(console, format_time_line(time));
}

bool convert_trace_file(RunState& state, Console& console) {
    ConversionOutcome outcome;
    try {
        outcome = convert_trace_stream(state.trace_input, &state.prx_file, state.records, {},
                                       [&console](const ObservationTime& time) { show_time_echo(console, time); });
    } catch (const PrxWriteError&) {
        throw prx_write_failure(state.prx_file_name);
    }
    if (!outcome.fault) return true;

    state.trace_input.close();
    errno = 0;
    state.prx_file.close();
    if (state.prx_file.fail()) throw prx_write_failure(state.prx_file_name);
    write_record(console, outcome.fault->message);
    // The faulty line is shown as read, but a control byte in it must not
    // reach the terminal as one.
    write_record(console, escape_control_characters(trace_file_line_record(*outcome.fault), Tab::kept));
    write_record(console, stop_text);
    return false;
}

}  // namespace tracekit
