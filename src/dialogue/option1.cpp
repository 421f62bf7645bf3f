#include "dialogue/option1.hpp"

#include "conversion/trace_conversion.hpp"
#include "formats/control_characters.hpp"
#include "formats/partial_file.hpp"
#include "formats/system_files.hpp"
#include "formats/trace_file.hpp"

namespace tracekit {

namespace {

constexpr const char* stop_text = " Stop - Program terminated.";

}  // namespace

void show_time_echo(Console& console, const ObservationTime& time) {
    write_empty_line(console);
    write_record(console, format_time_line(time));
}

bool convert_trace_file(RunState& state, Console& console) {
    ConversionOutcome outcome;
    try {
        outcome = convert_trace_stream(state.trace_input, &state.prx_file.stream(), state.records, {},
                                       [&console](const ObservationTime& time) { show_time_echo(console, time); });
    } catch (const PrxWriteError& failure) {
        throw FileWriteError(state.prx_file_name, failure.reason());
    } catch (const TraceFileReadError&) {
        // As at a fatal data error, the records before the line that cannot be read stay.
        put_partial_file_in_place(state.prx_file);
        throw;
    }
    if (!outcome.fault) return true;

    state.trace_input.close();
    put_partial_file_in_place(state.prx_file);
    write_record(console, outcome.fault->message);
    // The faulty line is shown as read, but a control byte in it must not
    // reach the terminal as one.
    write_record(console, escape_control_characters(trace_file_line_record(*outcome.fault), Tab::kept));
    write_record(console, stop_text);
    return false;
}

}  // namespace tracekit
