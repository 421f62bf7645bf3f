// The batch conversion of the command line: `tracekit convert` of many trace data files.
#include "cli/batch_conversion.hpp"

#include <sched.h>

#include <algorithm>
#include <memory>
#include <thread>

#include "cli/batch_files.hpp"
#include "cli/form_reports.hpp"
#include "cli/ordered_jobs.hpp"
#include "conversion/file_conversion.hpp"
#include "models/prediction.hpp"

namespace tracekit {

namespace {

// The line of a file on standard output, for a file without a failure to
// open, read or write; the trace data file as shown, the PRX file as given.
std::string result_line(const std::string& trace_file_name, const std::string& prx_file_name, bool dry_run,
                        const FileConversion& result) {
    if (result.outcome.fault) return fatal_error_line(trace_file_name, result.outcome);
    if (dry_run) return trace_file_name + ": " + counted(result.records, "record") + " checked, nothing written";
    return trace_file_name + ": " + counted(result.records, "record") + " written to " +
           shown_file_name(prx_file_name, true);
}

}  // namespace

int available_cores() {
    cpu_set_t cores;
    CPU_ZERO(&cores);
    if (sched_getaffinity(0, sizeof cores, &cores) == 0 && CPU_COUNT(&cores) > 0) return CPU_COUNT(&cores);
    const unsigned int online = std::thread::hardware_concurrency();
    return online > 0 ? static_cast<int>(online) : 1;
}

int threads_per_file(int jobs, int cores, std::size_t files_side_by_side) {
    const std::size_t usable = static_cast<std::size_t>(std::max(std::min(jobs, cores), 1));
    return static_cast<int>(std::max<std::size_t>(usable / std::max<std::size_t>(files_side_by_side, 1), 1));
}

int convert_trace_files(const std::vector<std::string>& trace_file_names, const ConvertOptions& options,
                        std::ostream& out, std::ostream& err, const ProgramSettings& settings) {
    const std::vector<std::string> prx_names = prx_file_names(trace_file_names, options.naming);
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
    // Where fewer files than cores are converted side by side (a single file
    // above all), each takes its share of the threads: its reader cuts it
    // into chunks of ionograms and the threads convert them.
    ParallelConversion each_file;
    each_file.threads = threads_per_file(options.jobs, available_cores(), jobs);
    std::size_t failed_files = 0;
    const auto convert = [&](std::size_t k, CoefficientsAndFieldTexts& kept) {
        ConversionStreams streams;
        if (trace_file_names[k] == standard_stream_name) streams.trace_input = options.standard_input;
        if (prx_names[k] == standard_stream_name) streams.prx_output = &out;
        return convert_trace_file(shown_file_name(trace_file_names[k], false), shown_file_name(prx_names[k], true),
                                  options.dry_run, settings, maps, kept, streams, each_file);
    };
    const auto report = [&](std::size_t k, const FileConversion& result) {
        const std::string& name = trace_file_names[k];
        const std::string shown = shown_file_name(name, false);
        for (const int month : result.missing_maps) report_missing_map(month, notices);
        if (result.map_error) throw *result.map_error;
        // Standard output that carries the records carries nothing else.
        std::ostream& lines = prx_names[k] == standard_stream_name && !options.dry_run ? err : out;
        if (options.json) {
            lines << conversion_json(name, prx_names[k], options.dry_run, result) << '\n';
        } else if (result.failure.empty()) {
            lines << result_line(shown, prx_names[k], options.dry_run, result) << '\n';
        }
        flush_standard_output(out);
        if (!result.failure.empty()) err << "tracekit: " << shown << ": " << result.failure << '\n';
        if (!result.failure.empty() || result.outcome.fault) ++failed_files;
    };
    run_in_order<CoefficientsAndFieldTexts>(trace_file_names.size(), jobs, convert, report);
    if (failed_files > 0 && trace_file_names.size() > 1) {
        err << "tracekit: " << failed_files << " of " << trace_file_names.size() << " files did not convert\n";
    }
    return failed_files == 0 ? 0 : 1;
}

}  // namespace tracekit
