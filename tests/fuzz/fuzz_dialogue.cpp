// Fuzz target: arbitrary bytes as the operator's keyboard through the whole dialogue.
//
// Arbitrary bytes as the operator's keyboard through the whole dialogue, from
// the banner to the end-of-run messages. The first byte chooses the mode. The
// harness answers the mode and file-name questions itself, with a file in a
// scratch directory, so that no typed name can reach another file. In
// OPTION 0 the other bytes are the typed answers; in OPTION 1 they are the
// trace data file.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

#include "conversion/trace_conversion.hpp"
#include "dialogue/program.hpp"
#include "fuzz/fuzz_scratch.hpp"
#include "support/outcome_text.hpp"

namespace {

bool contains(const std::string& text, const char* part) { return text.find(part) != std::string::npos; }

// Traps unless a run's end agrees with what it showed: a normal end with
// nothing on standard error and the end-of-run message; an abnormal end
// without that message and with at most one "tracekit: " line. (A line of the
// trace data file shown in a message may hold any text, but no line end.)
void check_end(int status, const std::string& out, const std::string& err) {
    const bool created = contains(out, "\nThe PRX file \"") || contains(out, "\nThe trace data file \"");
    if (status == 0) {
        if (!err.empty() || !created) __builtin_trap();
        return;
    }
    if (status != 1 || created) __builtin_trap();
    if (!err.empty() && (err.rfind("tracekit: ", 0) != 0 || err.find('\n') != err.size() - 1)) __builtin_trap();
}

// Traps unless a trace data file that OPTION 0 completed without a note
// converts: every such file must.
void check_converts(const std::filesystem::path& trace_file_name) {
    std::ifstream trace_file(trace_file_name, std::ios::binary);
    tracekit::RunRecords records;
    records.coefficients.primary_directory = "/nonexistent/tracekit-fuzz-ursi";
    const tracekit::ConversionOutcome outcome = tracekit::convert_trace_stream(trace_file, nullptr, records);
    if (outcome.fault) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tracekit;
    if (size == 0) return 0;
    const std::filesystem::path& directory = fuzzing::scratch_directory("dialogue");
    const std::filesystem::path trace_file = directory / "FUZZ.DAT";
    const bool option1 = (data[0] & 1) != 0;
    const char* rest = reinterpret_cast<const char*>(data + 1);
    const std::size_t rest_size = size - 1;
    std::string keyboard = std::string(option1 ? "1" : "0") + "\n" + trace_file.string() + "\n";
    if (option1) {
        fuzzing::write_scratch_file(trace_file, rest, rest_size);
    } else {
        // Written afresh by every run, so that no overwrite question depends
        // on the run before.
        std::error_code error;
        std::filesystem::remove(trace_file, error);
        keyboard.append(rest, rest_size);
    }
    std::istringstream in(keyboard);
    std::ostringstream out;
    std::ostringstream err;
    ProgramSettings settings;
    const int status = run_program(in, out, err, settings);
    check_end(status, out.str(), err.str());
    if (!option1 && status == 0 && !contains(out.str(), "NOTE: OPTION 1 cannot convert")) check_converts(trace_file);
    return 0;
}
