// The batch conversion of the command line: `tracekit convert` of many trace data files.
#include "cli/batch_conversion.hpp"

#include <sched.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <thread>

#include "cli/batch_files.hpp"
#include "cli/form_reports.hpp"
#include "cli/ordered_jobs.hpp"
#include "conversion/file_conversion.hpp"
#include "formats/whole_writes.hpp"
#include "models/prediction.hpp"

namespace tracekit {

namespace {

// The line of a file on standard output, for a file without a failure to
// open, read or write.
std::string result_line(const std::string& trace_file_name, const std::string& prx_file_name, bool dry_run,
                        const FileConversion& result) {
    if (result.outcome.fault) return fatal_error_line(trace_file_name, result.outcome);
    if (dry_run) return trace_file_name + ": " + counted(result.records, "record") + " checked, nothing written";
    return trace_file_name + ": " + counted(result.records, "record") + " written to " + prx_file_name;
}

}  // namespace

int available_cores() {
    cpu_set_t cores;
    CPU_ZERO(&cores);
    if (sched_getaffinity(0, sizeof cores, &cores) == 0 && CPU_COUNT(&cores) > 0) return CPU_COUNT(&cores);
    const unsigned int online = std::thread::hardware_concurrency();
    return online > 0 ? static_cast<int>(online) : 1;
}

int convert_trace_files(const std::vector<std::string>& trace_file_names, const ConvertOptions& options,
                        std::ostream& out, std::ostream& err, const ProgramSettings& settings) {
    const std::vector<std::string> prx_names = prx_file_names(trace_file_names);
    MapNotices notices{err};
    report_map_directory(settings, notices);
    // Each month's map is read once for the whole batch, and blended for each file.
    const auto maps = std::make_shared<Fof2MapCache>();
    std::size_t jobs = std::min(static_cast<std::size_t>(std::max(options.jobs, 1)), trace_file_names.size());
    if (jobs > 1) {
        // The threads only read the maps, so every month is looked for first.
        Fof2CoefficientStore lookup;
        use_map_directories(settings, maps, lookup);
        look_for_every_fof2_map(lookup);
        // A malformed map ends the run at the first file that needs it; file
        // after file, no later file is touched before.
        if (holds_malformed_fof2_map(*maps)) jobs = 1;
    }
    bool all_converted = true;
    const auto convert = [&](std::size_t k, CoefficientsAndFieldTexts& kept) {
        return convert_trace_file(trace_file_names[k], prx_names[k], options.dry_run, settings, maps, kept);
    };
    const auto report = [&](std::size_t k, const FileConversion& result) {
        const std::string& name = trace_file_names[k];
        for (const int month : result.missing_maps) report_missing_map(month, notices);
        if (result.map_error) throw *result.map_error;
        if (options.json) {
            out << conversion_json(name, prx_names[k], options.dry_run, result) << '\n';
        } else if (result.failure.empty()) {
            out << result_line(name, prx_names[k], options.dry_run, result) << '\n';
        }
        flush_standard_output(out);
        if (!result.failure.empty()) err << "tracekit: " << name << ": " << result.failure << '\n';
        all_converted = all_converted && result.failure.empty() && !result.outcome.fault;
    };
    // One job holds the signals on its own while it writes; several threads
    // need one watch over all of them.
    std::optional<TerminationWatch> signals_wait_for_every_thread;
    if (jobs > 1) signals_wait_for_every_thread.emplace();
    run_in_order<CoefficientsAndFieldTexts>(trace_file_names.size(), jobs, convert, report);
    return all_converted ? 0 : 1;
}

}  // namespace tracekit
