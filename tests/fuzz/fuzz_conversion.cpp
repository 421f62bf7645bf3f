// Fuzz target: arbitrary bytes as a trace data file through the whole conversion.
//
// Arbitrary bytes as a trace data file through the whole conversion, in
// memory. No coefficient file can open, so only the data decide the path.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

#include "conversion/trace_conversion.hpp"
#include "formats/trace_file.hpp"
#include "support/outcome_text.hpp"

namespace {

bool starts_with(const std::string& text, const char* prefix) { return text.rfind(prefix, 0) == 0; }

}  // namespace

// Converts data[0..size) and traps when the outcome contradicts itself.
// Anything the conversion throws escapes, and the fuzzer reports it.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tracekit;
    std::istringstream trace_file(std::string(reinterpret_cast<const char*>(data), size));
    std::ostringstream prx_file;
    std::string echoed_times;
    RunRecords records;
    records.coefficients.primary_directory = "/nonexistent/tracekit-fuzz-ursi";
    const ConversionOutcome outcome = convert_trace_stream(
        trace_file, &prx_file, records, {},
        [&echoed_times](const ObservationTime& time) { echoed_times += format_time_line(time); });
    if (outcome.fault.has_value() == testing::fault_message(outcome).empty()) __builtin_trap();
    if (outcome.fault && !starts_with(testing::fault_line_record(outcome), " Line ") &&
        !starts_with(testing::fault_line_record(outcome), " The trace data file ends after line ")) {
        __builtin_trap();
    }
    if ((outcome.records_written == 0) != prx_file.str().empty()) __builtin_trap();
    return 0;
}
