#include "cli/batch_forms.hpp"

#include <sched.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <memory>
#include <map>
#include <optional>
#include <system_error>
#include <thread>
#include <utility>
#include <tuple>

#include "cli/batch_files.hpp"
#include "cli/day_overview.hpp"
#include "cli/json_lines.hpp"
#include "cli/prx_forms.hpp"
#include "cli/trace_plot.hpp"
#include "conversion/file_names.hpp"
#include "conversion/prx_record_content.hpp"
#include "formats/prx_groups.hpp"
#include "formats/prx_reader.hpp"
#include "formats/prx_writer.hpp"
#include "formats/system_files.hpp"
#include "formats/trace_file.hpp"
#include "formats/whole_writes.hpp"

namespace tracekit {

namespace {

namespace fs = std::filesystem;

const char* const month_names[12] = {"January", "February", "March",     "April",   "May",      "June",
                                     "July",    "August",   "September", "October", "November", "December"};

// What a batch form has told standard error about the coefficient maps, so
// that each month is named once in a run.
struct MapNotices {
    std::ostream& err;
    std::array<bool, 12> month_reported{};
};

// Names, once per run, a month whose coefficient map was found nowhere.
//
//   month     1 to 12
//   notices   in/out  the months already named, and standard error
void report_missing_map(int month, MapNotices& notices) {
    if (month < 1 || month > 12 || notices.month_reported[static_cast<std::size_t>(month - 1)]) return;
    notices.month_reported[static_cast<std::size_t>(month - 1)] = true;
    const std::string number = std::to_string(month + 10);
    notices.err << "tracekit: no URSI map for " << month_names[month - 1] << " (URSI" << number << ".ASC, ursi"
                << number << ".asc): foF2 is not predicted\n";
}

// Says on standard error when TRACEKIT_URSI_DIR is set to something that is no
// directory, where a user would expect the maps to be found.
void report_map_directory(const ProgramSettings& settings, MapNotices& notices) {
    if (settings.ursi_fallback_directory.empty()) return;
    std::error_code error;
    if (fs::is_directory(settings.ursi_fallback_directory, error)) return;
    notices.err << "tracekit: TRACEKIT_URSI_DIR names no directory: \"" << settings.ursi_fallback_directory
                << "\"\n";
}

// A stored text as the console shows it: without its line-control character.
std::string shown_text(const std::string& stored_text) {
    return stored_text.empty() ? stored_text : stored_text.substr(1);
}

// Called with each ionogram that passed its checks, its predictions, and
// whether its month's coefficient map was found.
using PanelObserver = std::function<void(const IonogramRecord&, const PredictionSet&, bool map_found)>;

// Runs the conversion of one open trace data file.
//
//   trace_file   the open file
//   prx_file     where records go; nullptr writes nothing
//   settings     the directories of the coefficient maps
//   maps         the run's coefficient maps
//   conversion   out  the station and the last ionogram, as read
//   missing_maps out  the months whose map was found nowhere, in the order met,
//                also when the conversion ends by throwing
//   records      out  the records written (or built, without a PRX file) so far,
//                also when the conversion ends by throwing
//   on_ionogram  called for each ionogram that passed its checks, or empty
ConversionOutcome run_conversion(std::istream& trace_file, std::ostream* prx_file, const ProgramSettings& settings,
                                 const std::shared_ptr<Fof2MapCache>& maps, RunRecords& conversion,
                                 std::vector<int>& missing_maps, int& records, const PanelObserver& on_ionogram) {
    use_map_directories(settings, maps, conversion.coefficients);
    records = 0;
    return convert_trace_stream(
        trace_file, prx_file, conversion,
        [&](const IonogramRecord& ionogram, const PredictionSet& predictions) {
            // The store holds this ionogram's month only when its map was found;
            // the status of the last open may be another month's.
            const bool map_found = conversion.coefficients.loaded_month == ionogram.time.month;
            const int month = ionogram.time.month;
            if (!map_found && std::find(missing_maps.begin(), missing_maps.end(), month) == missing_maps.end()) {
                missing_maps.push_back(month);
            }
            if (on_ionogram) on_ionogram(ionogram, predictions, map_found);
        },
        {}, [&records](const PrxRecord&) { ++records; });
}

std::string cannot_open(const std::string& name, const std::string& reason) {
    return "cannot open \"" + name + "\": " + reason;
}

std::string cannot_write(const std::string& name) {
    const std::string reason = write_failure_reason();
    return "cannot write to \"" + name + "\": " + reason;
}

// What became of one trace data file of a batch conversion.
struct FileResult {
    std::string failure;          // what could not be opened, read or written; empty when none
    ConversionOutcome outcome;    // how the conversion ended, when failure is empty
    int records = 0;              // records written (or checked)
    std::vector<int> missing_maps;  // months whose map was found nowhere, in the order met
    std::string map_error;        // a malformed map that ended the conversion; empty when none
};

// What a thread of a batch conversion hands on from file to file: what the
// conversion of the next file would make again the same way.
struct KeptFromFile {
    // Its blend and its main field and noon sun of the station are computed
    // again only for another month, sunspot number or station.
    Fof2CoefficientStore coefficients;
    PrxFieldTexts prx_field_texts;  // each text depends on its value and layout alone
};

// Converts or checks one trace data file. Touches nothing but its own files
// and `kept`, so that files convert side by side, each thread with its own.
//
//   kept  in/out  what the files converted before on this thread made
FileResult convert_one_file(const std::string& trace_file_name, const std::string& prx_file_name, bool dry_run,
                            const ProgramSettings& settings, const std::shared_ptr<Fof2MapCache>& maps,
                            KeptFromFile& kept) {
    FileResult result;
    std::ifstream trace_file;
    const std::string input_failure = open_trace_input(trace_file, trace_file_name);
    if (!input_failure.empty()) {
        result.failure = cannot_open(trace_file_name, input_failure);
        return result;
    }
    std::ofstream prx_file;
    if (!dry_run) {
        const std::string output_failure = open_prx_output(prx_file, prx_file_name);
        if (!output_failure.empty()) {
            result.failure = cannot_open(prx_file_name, output_failure);
            return result;
        }
    }
    // Fresh for every file, so each converts as an OPTION 1 run of it alone
    // would; only what is kept is handed on, and back whatever happens.
    RunRecords conversion;
    conversion.coefficients = std::move(kept.coefficients);
    conversion.prx_field_texts = std::move(kept.prx_field_texts);
    struct HandBack {
        KeptFromFile& kept;
        RunRecords& conversion;
        ~HandBack() {
            kept.coefficients = std::move(conversion.coefficients);
            kept.prx_field_texts = std::move(conversion.prx_field_texts);
        }
    } hand_back{kept, conversion};
    try {
        result.outcome = run_conversion(trace_file, dry_run ? nullptr : &prx_file, settings, maps, conversion,
                                        result.missing_maps, result.records, {});
    } catch (const CoefficientFileError& failure) {
        result.map_error = failure.what();
        return result;
    } catch (const PrxWriteError&) {
        result.failure = cannot_write(prx_file_name);
        return result;
    } catch (const TraceFileReadError& failure) {
        result.failure = failure.what();
        return result;
    }
    if (!dry_run) {
        errno = 0;
        prx_file.close();
        if (prx_file.fail()) result.failure = cannot_write(prx_file_name);
    }
    return result;
}

// The line of a file on standard output, for a file without a failure to
// open, read or write.
std::string result_line(const std::string& trace_file_name, const std::string& prx_file_name, bool dry_run,
                        const FileResult& result) {
    if (!result.outcome.completed) return fatal_error_line(trace_file_name, result.outcome);
    if (dry_run) return trace_file_name + ": " + counted(result.records, "record") + " checked, nothing written";
    return trace_file_name + ": " + counted(result.records, "record") + " written to " + prx_file_name;
}

// The JSON object of a file (see convert_trace_files).
std::string result_json(const std::string& trace_file_name, const std::string& prx_file_name, bool dry_run,
                        const FileResult& result) {
    const bool ok = result.failure.empty() && result.outcome.completed;
    std::vector<JsonMember> members = {
        {"input", json_string(trace_file_name)},
        {"prx", dry_run ? "null" : json_string(prx_file_name)},
        {"ok", ok ? "true" : "false"},
        {"records", std::to_string(result.records)},
    };
    if (!result.failure.empty()) {
        members.insert(members.end(), {{"message", json_string(result.failure)}, {"line", "null"}, {"text", "null"}});
    } else if (!ok) {
        const ConversionOutcome& outcome = result.outcome;
        // At the end of the file the message keeps its record: it says where the file ended.
        const std::string message = outcome.at_end_of_file
                                        ? shown_text(outcome.message) + " " + shown_text(outcome.line_record)
                                        : shown_text(outcome.message);
        members.insert(members.end(), {{"message", json_string(message)},
                                       {"line", std::to_string(outcome.line_number)},
                                       {"text", outcome.at_end_of_file ? "null" : json_string(outcome.line_text)}});
    }
    return json_object(members);
}

// Runs work(k, state) for k = 0 to count - 1, on `jobs` threads that each
// take the next k not yet taken, each with a State of its own that lives
// from its first k to its last, and hands each result to report(k, result)
// on the calling thread in the order of k, as soon as it and every one
// before it are done. With one job everything runs on the calling thread.
// What work throws is thrown from its place in that order; an exception of
// report ends the run the same way: no further k is started, and the threads
// finish the ones they hold before it leaves.
template <typename State, typename Work, typename Report>
void run_in_order(std::size_t count, std::size_t jobs, const Work& work, const Report& report) {
    if (jobs <= 1) {
        State state{};
        for (std::size_t k = 0; k < count; ++k) report(k, work(k, state));
        return;
    }
    using Result = decltype(work(std::size_t{0}, std::declval<State&>()));
    std::vector<std::promise<Result>> results(count);
    std::vector<std::future<Result>> waiting;
    for (std::promise<Result>& result : results) waiting.push_back(result.get_future());
    std::atomic<std::size_t> next{0};
    std::atomic<bool> stopped{false};
    {
        std::vector<std::jthread> threads;
        // Declared after the threads, so it stops them before they are joined.
        struct StopOnExit {
            std::atomic<bool>& stopped;
            ~StopOnExit() { stopped = true; }
        } stop_on_exit{stopped};
        for (std::size_t t = 0; t < jobs; ++t) {
            threads.emplace_back([&] {
                State state{};
                for (std::size_t k = next++; k < count && !stopped; k = next++) {
                    try {
                        results[k].set_value(work(k, state));
                    } catch (...) {
                        results[k].set_exception(std::current_exception());
                    }
                }
            });
        }
        for (std::size_t k = 0; k < count; ++k) report(k, waiting[k].get());
    }
}

// Writes a picture to its file. Returns false, with the failure shown on
// standard error after the input's name, when it cannot be opened or written.
bool write_picture(const std::string& input_name, const std::string& picture_file_name, const TracePlot& plot,
                   std::ostream& err) {
    std::ofstream picture;
    const std::string output_failure = open_output(picture, picture_file_name);
    if (!output_failure.empty()) {
        err << "tracekit: " << input_name << ": " << cannot_open(picture_file_name, output_failure) << '\n';
        return false;
    }
    write_trace_plot(picture, plot);
    errno = 0;
    picture.close();
    if (picture.fail()) {
        err << "tracekit: " << input_name << ": " << cannot_write(picture_file_name) << '\n';
        return false;
    }
    return true;
}

// When an ionogram was observed: full year, day of the year, hour, minute, second.
using ObservationKey = std::tuple<int, int, int, int, int>;

ObservationKey observation_key(const PlotPanel& panel) {
    return {panel.full_year, panel.day_of_year, panel.time.hour, panel.time.minute, panel.time.second};
}

// The trace points of each ionogram of a trace data file, by time; the first
// ionogram of a time counts.
using OriginalTraces = std::map<ObservationKey, std::array<std::vector<TracePoint>, 3>>;

// Converts the trace data file given with a PRX file, writing nothing, and
// keeps its trace points.
//
//   name       the file as given
//   traces     out  its ionograms' trace points
//   complete   out  false when the file stopped at a data error or could not be read
//
// Returns false, the failure shown on standard error, when it cannot be opened.
bool read_original_traces(const std::string& name, const ProgramSettings& settings, MapNotices& notices,
                          OriginalTraces& traces, bool& complete, std::ostream& out) {
    std::ifstream file;
    const std::string failure = open_trace_input(file, name);
    if (!failure.empty()) {
        notices.err << "tracekit: " << name << ": " << cannot_open(name, failure) << '\n';
        return false;
    }
    RunRecords conversion;
    conversion.fof2_wanted = true;  // drawn as a panel
    int records = 0;
    std::vector<int> missing_maps;
    complete = true;
    try {
        const ConversionOutcome outcome = run_conversion(
            file, nullptr, settings, std::make_shared<Fof2MapCache>(), conversion, missing_maps, records,
            [&traces](const IonogramRecord& ionogram, const PredictionSet& predictions, bool) {
                const PlotPanel panel = make_plot_panel(ionogram, predictions);
                const ObservationKey key = observation_key(panel);
                if (traces.count(key) != 0) return;
                for (std::size_t k = 0; k < panel.layers.size(); ++k) traces[key][k] = panel.layers[k].points;
            });
        if (!outcome.completed) {
            out << fatal_error_line(name, outcome) << '\n';
            complete = false;
        }
    } catch (const TraceFileReadError& error) {
        notices.err << "tracekit: " << name << ": " << error.what() << '\n';
        complete = false;
    }
    for (const int month : missing_maps) report_missing_map(month, notices);
    return true;
}

// The station of a PRX file's first record, for the picture's heading.
void take_station(TracePlot& plot, const PrxRecord& record) {
    plot.station_name = trimmed_file_name(std::string(record.station_line.data(), record.station_line.size()));
    plot.has_station_values = record.group_counts[prx_station_values_group] >= static_cast<std::int32_t>(station_value_count);
    plot.latitude = record.station_values[station_value_latitude];
    plot.longitude = record.station_values[station_value_longitude];
    plot.sunspot_number = record.station_values[station_value_sunspot_number];
}

}  // namespace

void flush_standard_output(std::ostream& out) {
    // A stream that failed before holds the reason of its failed write in errno.
    if (out) errno = 0;
    out.flush();
    if (!out) throw std::runtime_error("cannot write to standard output: " + system_reason("the output was refused"));
}

std::string counted(long long count, const std::string& noun) {
    return std::to_string(count) + " " + noun + (count == 1 ? "" : "s");
}

std::string fatal_error_line(const std::string& trace_file_name, const ConversionOutcome& outcome) {
    return trace_file_name + ": " + shown_text(outcome.message) + " " + shown_text(outcome.line_record);
}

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
    const auto convert = [&](std::size_t k, KeptFromFile& kept) {
        return convert_one_file(trace_file_names[k], prx_names[k], options.dry_run, settings, maps, kept);
    };
    const auto report = [&](std::size_t k, const FileResult& result) {
        const std::string& name = trace_file_names[k];
        for (const int month : result.missing_maps) report_missing_map(month, notices);
        if (!result.map_error.empty()) throw CoefficientFileError(result.map_error);
        if (options.json) {
            out << result_json(name, prx_names[k], options.dry_run, result) << '\n';
        } else if (result.failure.empty()) {
            out << result_line(name, prx_names[k], options.dry_run, result) << '\n';
        }
        flush_standard_output(out);
        if (!result.failure.empty()) err << "tracekit: " << name << ": " << result.failure << '\n';
        all_converted = all_converted && result.failure.empty() && result.outcome.completed;
    };
    // One job holds the signals on its own while it writes.
    std::optional<TerminationWatch> whole_records;
    if (jobs > 1) whole_records.emplace();
    run_in_order<KeptFromFile>(trace_file_names.size(), jobs, convert, report);
    return all_converted ? 0 : 1;
}

int plot_trace_file(const std::string& trace_file_name, const std::string& picture_file_name,
                    const PlotOptions& options, std::ostream& out, std::ostream& err,
                    const ProgramSettings& settings) {
    refuse_prx_named_input(trace_file_name);
    refuse_output_over_inputs(picture_file_name, "the picture", {trace_file_name});
    MapNotices notices{err};
    report_map_directory(settings, notices);
    std::ifstream trace_file;
    const std::string input_failure = open_trace_input(trace_file, trace_file_name);
    if (!input_failure.empty()) {
        err << "tracekit: " << trace_file_name << ": " << cannot_open(trace_file_name, input_failure) << '\n';
        return 1;
    }
    TracePlot plot;
    plot.trace_file_name = trace_file_name;
    plot.own_axes = options.own_axes;
    RunRecords conversion;
    conversion.fof2_wanted = true;  // the panels show the predicted foF2
    ConversionOutcome outcome;
    std::string read_failure;
    int records = 0;
    std::vector<int> missing_maps;
    const auto report_missing_maps = [&] {
        for (const int month : missing_maps) report_missing_map(month, notices);
    };
    try {
        outcome = run_conversion(trace_file, nullptr, settings, std::make_shared<Fof2MapCache>(), conversion,
                                 missing_maps, records,
                                 [&plot](const IonogramRecord& ionogram, const PredictionSet& predictions,
                                         bool map_found) {
                                     PredictionSet shown = predictions;
                                     shown.coefficient_status = map_found ? 0 : 1;
                                     plot.panels.push_back(make_plot_panel(ionogram, shown));
                                 });
    } catch (const TraceFileReadError& failure) {
        read_failure = failure.what();
    } catch (const CoefficientFileError&) {
        report_missing_maps();
        throw;
    }
    report_missing_maps();
    plot.station_name = trimmed_file_name(conversion.station.station_name);
    if (!read_failure.empty()) {
        plot.cut_short = read_failure;
    } else if (!outcome.completed) {
        plot.cut_short = fatal_error_line(trace_file_name, outcome).substr(trace_file_name.size() + 2);
    }
    // An ionogram drawn means that the station's constants were read.
    plot.has_station_values = !plot.panels.empty();
    plot.latitude = conversion.station.latitude;
    plot.longitude = conversion.station.longitude;
    plot.sunspot_number = conversion.station.sunspot_number;
    add_night_spans(plot, conversion.coefficients);
    if (!write_picture(trace_file_name, picture_file_name, plot, err)) return 1;
    if (!read_failure.empty()) {
        err << "tracekit: " << trace_file_name << ": " << read_failure << '\n';
    } else if (!outcome.completed) {
        out << fatal_error_line(trace_file_name, outcome) << '\n';
    }
    out << trace_file_name << ": " << counted(static_cast<long long>(plot.panels.size()), "ionogram") << " drawn in "
        << picture_file_name << '\n';
    return read_failure.empty() && outcome.completed ? 0 : 1;
}

int plot_prx_file(const std::string& prx_file_name, const std::string& picture_file_name, const PlotOptions& options,
                  std::ostream& out, std::ostream& err, const ProgramSettings& settings) {
    if (same_file(picture_file_name, prx_file_name)) {
        throw UsageError("the picture \"" + picture_file_name + "\" would be the PRX file itself");
    }
    if (!options.with_trace_file.empty()) {
        refuse_output_over_inputs(picture_file_name, "the picture", {options.with_trace_file});
    }
    MapNotices notices{err};
    report_map_directory(settings, notices);
    std::ifstream file;
    const std::string input_failure = open_prx_input(file, prx_file_name);
    if (!input_failure.empty()) {
        err << "tracekit: " << prx_file_name << ": " << cannot_open(prx_file_name, input_failure) << '\n';
        return 1;
    }
    OriginalTraces originals;
    bool originals_complete = true;
    if (!options.with_trace_file.empty() &&
        !read_original_traces(options.with_trace_file, settings, notices, originals, originals_complete, out)) {
        return 1;
    }

    TracePlot plot;
    plot.trace_file_name = prx_file_name;
    plot.from_prx = true;
    plot.own_axes = options.own_axes;
    Fof2CoefficientStore store;
    use_map_directories(settings, std::make_shared<Fof2MapCache>(), store);
    std::size_t matched = 0;
    std::string read_failure;
    try {
        PrxReader reader{file};
        PrxRecordRead read;
        while (read_prx_record(reader, read)) {
            check_prx_record_content(read);
            if (read.number == 1) take_station(plot, read.record);
            if (!read.problems.empty()) {
                const PrxProblem& first = read.problems.front();
                plot.cut_short = "record " + std::to_string(first.record) + " (line " + std::to_string(first.line) +
                                 "): " + describe_prx_problem(first);
                break;
            }
            const PrxRecordTime time = read_prx_record_time(read.record);
            const std::array<float, station_value_count>& station = read.record.station_values;
            PredictionSet predictions;
            predict_critical_frequencies(station[station_value_latitude], station[station_value_longitude],
                                         time.full_year, time.day_of_year, time.hour, time.minute, time.second,
                                         station[station_value_sunspot_number], store, predictions);
            // The store holds the record's month only when its map was found.
            const bool map_found = store.loaded_month == time.month;
            if (!map_found) report_missing_map(time.month, notices);
            predictions.coefficient_status = map_found ? 0 : 1;
            PlotPanel panel = make_prx_plot_panel(read.record, predictions);
            const auto found = originals.find(observation_key(panel));
            if (found != originals.end()) {
                for (std::size_t k = 0; k < panel.layers.size(); ++k) panel.layers[k].original_points = found->second[k];
                ++matched;
            }
            plot.panels.push_back(std::move(panel));
        }
    } catch (const PrxReadError& error) {
        read_failure = error.what();
        plot.cut_short = read_failure;
    }
    if (!options.with_trace_file.empty()) {
        plot.originals_note = "trace points of " + options.with_trace_file +
                              (originals_complete ? std::string() : " up to its data error");
    }
    add_night_spans(plot, store);
    if (!write_picture(prx_file_name, picture_file_name, plot, err)) return 1;

    if (!read_failure.empty()) {
        err << "tracekit: " << prx_file_name << ": " << read_failure << '\n';
    } else if (!plot.cut_short.empty()) {
        out << prx_file_name << ": " << plot.cut_short << '\n';
    }
    out << prx_file_name << ": " << counted(static_cast<long long>(plot.panels.size()), "record") << " drawn in "
        << picture_file_name;
    if (!options.with_trace_file.empty()) {
        out << ", " << matched << " of them with the trace points of " << options.with_trace_file;
    }
    out << '\n';
    return plot.cut_short.empty() && originals_complete ? 0 : 1;
}

}  // namespace tracekit
