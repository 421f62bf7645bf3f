// The reports that several command-line forms make: counts, fatal error lines, map notices.
#include "cli/form_reports.hpp"

#include <cerrno>
#include <filesystem>
#include <stdexcept>
#include <system_error>

#include "conversion/file_conversion.hpp"
#include "formats/control_characters.hpp"
#include "formats/system_files.hpp"
#include "models/prediction.hpp"

namespace tracekit {

namespace {

// Indexed by month minus one, so June (6) is at 5; a month must be known to lie in 1 to 12 before
// it is used here.
const char* const month_names[months_in_year] = {"January", "February", "March",     "April",
                                                 "May",     "June",     "July",      "August",
                                                 "September", "October", "November", "December"};

}  // namespace

void flush_standard_output(std::ostream& out) {
    // A stream that failed before holds the reason of its failed write in errno.
    if (out) errno = 0;
    // Buffered output may meet its first refusal only here; with errno cleared on a good stream,
    // an old code from an unrelated call cannot pass for the reason.
    out.flush();
    // Tests the state of the stream, so a write that failed before this call is reported too.
    if (!out) {
        const std::string reason = system_reason("the output was refused");
        throw FileFailure("cannot write to standard output: " + reason, "standard output", reason);
    }
}

// Only exactly 1 is singular, so 0 gives "0 records"; the noun must be one that takes a plain "s".
std::string counted(long long count, const std::string& noun) {
    return std::to_string(count) + " " + noun + (count == 1 ? "" : "s");
}

// The outcome must hold a fault, which is dereferenced unchecked; the plot forms test
// outcome.fault first.
std::string fatal_error_text(const ConversionOutcome& outcome) {
    return without_line_control(outcome.fault->message) + " " +
           without_line_control(trace_file_line_record(*outcome.fault));
}

// Escapes the joined line, so control characters in the file name are covered as well as those in
// the data.
std::string fatal_error_line(const std::string& trace_file_name, const ConversionOutcome& outcome) {
    return escape_control_characters(trace_file_name + ": " + fatal_error_text(outcome), Tab::kept);
}

void report_missing_map(int month, MapNotices& notices) {
    // The range tests come first because month - 1 indexes the array: month 0 would wrap to a huge
    // index.
    if (month < 1 || month > months_in_year || notices.month_reported[static_cast<std::size_t>(month - 1)]) return;
    notices.month_reported[static_cast<std::size_t>(month - 1)] = true;
    const std::array<std::string, 2> names = fof2_map_file_names(month);
    notices.err << "tracekit: no URSI map for " << month_names[month - 1] << " (" << names[0] << ", " << names[1]
                << "): foF2 is not predicted\n";
}

void report_map_directory(const ProgramSettings& settings, MapNotices& notices) {
    if (settings.ursi_fallback_directory.empty()) return;
    std::error_code error;
    // With the error code argument a path that cannot be examined gives false instead of throwing,
    // and so is reported like a missing one.
    if (std::filesystem::is_directory(settings.ursi_fallback_directory, error)) return;
    notices.err << "tracekit: TRACEKIT_URSI_DIR names no directory: \"" << settings.ursi_fallback_directory
                << "\"\n";
}

std::string prx_read_failure_report(const std::string& prx_file_name, const PrxReadError& failure) {
    // This message already holds the file name, so the prefix below would show it twice.
    if (dynamic_cast<const PrxLineTooLongError*>(&failure) != nullptr) return failure.what();
    return prx_file_name + ": " + failure.what();
}

}  // namespace tracekit
