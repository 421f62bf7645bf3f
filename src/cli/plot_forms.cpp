// The plot forms of the command line: `tracekit plot` of a trace data file or a PRX file.
#include "cli/plot_forms.hpp"

#include <array>
#include <cerrno>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <tuple>
#include <vector>

#include "cli/batch_files.hpp"
#include "cli/form_reports.hpp"
#include "conversion/file_conversion.hpp"
#include "conversion/file_names.hpp"
#include "conversion/prx_record_content.hpp"
#include "formats/partial_file.hpp"
#include "formats/prx_groups.hpp"
#include "formats/prx_reader.hpp"
#include "formats/system_files.hpp"
#include "formats/trace_file.hpp"
#include "pictures/day_overview.hpp"
#include "pictures/picture_format.hpp"
#include "pictures/picture_rendering.hpp"
#include "pictures/trace_plot.hpp"

namespace tracekit {

namespace {

// Writes a picture to its file, whole or not at all: as ".NAME.partial"
// beside it, put in place when it is complete (see open_partial_file), so
// that a full disk or a kill never leaves part of a picture under its name
// and an earlier picture of that name stays as it was. A name that reaches a
// device or a FIFO is written to straight, and "-" is standard output (SVG).
// A name ending in .pdf or .png gets the SVG rendered as PDF or PNG (see
// picture_format), rendered whole before the file is opened.
//
// Returns false, with the failure shown on standard error after the input's
// name, when it cannot be rendered, opened or written; no partial file is
// left then.
bool write_picture(const std::string& input_name, const std::string& picture_file_name, const TracePlot& plot,
                   std::ostream& out, std::ostream& err) {
    if (picture_file_name == standard_stream_name) {
        write_trace_plot(out, plot);
        // A refused write ends the run here, before any line says the
        // picture was drawn.
        flush_standard_output(out);
        return true;
    }
    // Made whole first: the file's stream writes each piece it is given.
    std::ostringstream svg;
    write_trace_plot(svg, plot);
    std::string rendered;
    const PictureFormat format = picture_format(picture_file_name);
    if (format != PictureFormat::svg) {
        try {
            rendered = render_picture(svg.str(), format);
        } catch (const PictureRenderError& failure) {
            err << "tracekit: " << input_name << ": cannot render the " << picture_format_name(format) << " picture \""
                << picture_file_name << "\": " << failure.what() << '\n';
            return false;
        }
    }
    PartialFile file;
    try {
        open_partial_file(file, picture_file_name);
    } catch (const FileOpenError& failure) {
        err << "tracekit: " << input_name << ": " << failure.what() << '\n';
        return false;
    }
    errno = 0;
    if (format == PictureFormat::svg) {
        file.stream() << svg.view();
    } else {
        file.stream() << rendered;
    }
    try {
        if (!file.stream()) throw FileWriteError(picture_file_name, write_failure_reason());
        put_partial_file_in_place(file);
    } catch (const FileFailure& failure) {
        remove_partial_file(file);
        err << "tracekit: " << input_name << ": " << failure.what() << '\n';
        return false;
    }
    return true;
}

// Refuses, before anything is read, a picture in a format that this
// tracekit cannot render (PDF and PNG without librsvg).
//
// Returns false, with the refusal shown on standard error, when it cannot.
bool picture_format_can_be_written(const std::string& picture_file_name, std::ostream& err) {
    const PictureFormat format = picture_format(picture_file_name);
    if (format == PictureFormat::svg) return true;  // "-" too
    const std::string refusal = rendering_refusal(format);
    if (refusal.empty()) return true;
    err << "tracekit: \"" << picture_file_name << "\": " << refusal << '\n';
    return false;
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
    try {
        open_trace_input(file, name);
    } catch (const FileOpenError& failure) {
        notices.err << "tracekit: " << name << ": " << failure.what() << '\n';
        return false;
    }
    RunRecords conversion;
    conversion.fof2_wanted = true;  // drawn as a panel
    int records = 0;
    std::vector<int> missing_maps;
    complete = true;
    try {
        const ConversionOutcome outcome = convert_open_trace_file(
            file, nullptr, settings, std::make_shared<Fof2MapCache>(), conversion, missing_maps, records,
            [&traces](const IonogramRecord& ionogram, const PredictionSet& predictions, bool) {
                const PlotPanel panel = make_plot_panel(ionogram, predictions);
                const ObservationKey key = observation_key(panel);
                if (traces.count(key) != 0) return;
                for (std::size_t k = 0; k < panel.layers.size(); ++k) traces[key][k] = panel.layers[k].points;
            });
        if (outcome.fault) {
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
    plot.has_station_values =
        record.group_counts[prx_station_values_group] >= static_cast<std::int32_t>(station_value_count);
    plot.latitude = record.station_values[station_value_latitude];
    plot.longitude = record.station_values[station_value_longitude];
    plot.sunspot_number = record.station_values[station_value_sunspot_number];
}

// The input a plot form draws: the bytes already read from a pipe or a
// device when the options hold them, else the named file opened by `open`.
//
//   opened, held  out  the streams behind the answer; they must outlive it
//
// Returns nullptr after reporting on err a file that cannot be opened.
std::istream* plot_input(const PlotOptions& options, const std::string& name,
                         void (*open)(std::ifstream&, const std::string&), std::ifstream& opened,
                         std::istringstream& held, std::ostream& err) {
    if (options.held_input != nullptr) {
        held.str(*options.held_input);
        return &held;
    }
    try {
        open(opened, name);
    } catch (const FileOpenError& failure) {
        err << "tracekit: " << name << ": " << failure.what() << '\n';
        return nullptr;
    }
    return &opened;
}

}  // namespace

int plot_trace_file(const std::string& trace_file_name, const std::string& picture_file_name,
                    const PlotOptions& options, std::ostream& out, std::ostream& err,
                    const ProgramSettings& settings) {
    refuse_prx_named_input(trace_file_name);
    refuse_output_over_inputs(picture_file_name, "the picture", {trace_file_name});
    if (!picture_format_can_be_written(picture_file_name, err)) return 1;
    MapNotices notices{err};
    report_map_directory(settings, notices);
    std::ifstream opened;
    std::istringstream held;
    std::istream* const trace_input = plot_input(options, trace_file_name, open_trace_input, opened, held, err);
    if (trace_input == nullptr) return 1;
    std::istream& trace_file = *trace_input;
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
        outcome = convert_open_trace_file(
            trace_file, nullptr, settings, std::make_shared<Fof2MapCache>(), conversion, missing_maps, records,
            [&plot](const IonogramRecord& ionogram, const PredictionSet& predictions, bool) {
                plot.panels.push_back(make_plot_panel(ionogram, predictions));
            });
    } catch (const TraceFileReadError& failure) {
        read_failure = failure.what();
    } catch (const CoefficientFileError&) {
        report_missing_maps();
        throw;
    }
    report_missing_maps();
    // An ionogram drawn means that the station's constants were read.
    take_trace_file_station(plot, conversion.station, !plot.panels.empty());
    if (!read_failure.empty()) {
        plot.cut_short = read_failure;
    } else if (outcome.fault) {
        plot.cut_short = fatal_error_text(outcome);
    }
    add_night_spans(plot, conversion.coefficients);
    if (!write_picture(trace_file_name, picture_file_name, plot, out, err)) return 1;
    // Standard output that carries the picture carries nothing else.
    std::ostream& lines = picture_file_name == standard_stream_name ? err : out;
    if (!read_failure.empty()) {
        err << "tracekit: " << trace_file_name << ": " << read_failure << '\n';
    } else if (outcome.fault) {
        lines << fatal_error_line(trace_file_name, outcome) << '\n';
    }
    lines << trace_file_name << ": " << counted(static_cast<long long>(plot.panels.size()), "ionogram")
          << " drawn in " << shown_file_name(picture_file_name, true) << '\n';
    return read_failure.empty() && !outcome.fault ? 0 : 1;
}

int plot_prx_file(const std::string& prx_file_name, const std::string& picture_file_name, const PlotOptions& options,
                  std::ostream& out, std::ostream& err, const ProgramSettings& settings) {
    if (picture_file_name != standard_stream_name && same_file(picture_file_name, prx_file_name)) {
        throw UsageError("the picture \"" + picture_file_name + "\" would be the PRX file itself");
    }
    if (!options.with_trace_file.empty()) {
        refuse_output_over_inputs(picture_file_name, "the picture", {options.with_trace_file});
    }
    if (!picture_format_can_be_written(picture_file_name, err)) return 1;
    MapNotices notices{err};
    report_map_directory(settings, notices);
    std::ifstream opened;
    std::istringstream held;
    std::istream* const prx_input = plot_input(options, prx_file_name, open_prx_input, opened, held, err);
    if (prx_input == nullptr) return 1;
    std::istream& file = *prx_input;
    // Standard output that carries the picture carries nothing else.
    std::ostream& lines = picture_file_name == standard_stream_name ? err : out;
    OriginalTraces originals;
    bool originals_complete = true;
    if (!options.with_trace_file.empty() &&
        !read_original_traces(options.with_trace_file, settings, notices, originals, originals_complete, lines)) {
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
        PrxReader reader{file, prx_file_name};
        PrxRecordRead read;
        while (read_prx_record(reader, read)) {
            check_prx_record_content(read);
            if (read.number == 1) take_station(plot, read.record);
            if (!read.problems.empty()) {
                const PrxProblem& first = read.problems.front();
                plot.cut_short = "record " + std::to_string(first.record) + " (line " + std::to_string(first.line_number) +
                                 "): " + describe_prx_problem(first);
                break;
            }
            const PrxRecordTime time = read_prx_record_time(read.record);
            const std::array<float, station_value_count>& station = read.record.station_values;
            PredictionSet predictions;
            predict_critical_frequencies(station[station_value_latitude], station[station_value_longitude],
                                         time.full_year, time.day_of_year, time.hour, time.minute, time.second,
                                         station[station_value_sunspot_number], store, predictions);
            if (!predictions.fof2_map_found) report_missing_map(time.month, notices);
            PlotPanel panel = make_prx_plot_panel(read.record, predictions);
            const auto found = originals.find(observation_key(panel));
            if (found != originals.end()) {
                for (std::size_t k = 0; k < panel.layers.size(); ++k) panel.layers[k].original_points = found->second[k];
                ++matched;
            }
            plot.panels.push_back(std::move(panel));
        }
    } catch (const PrxReadError& error) {
        read_failure = prx_read_failure_report(prx_file_name, error);
        plot.cut_short = error.what();
    }
    if (!options.with_trace_file.empty()) {
        plot.originals_note = "trace points of " + options.with_trace_file +
                              (originals_complete ? std::string() : " up to its data error");
    }
    if (plot.panels.empty() && plot.cut_short.empty()) {
        // No record: nothing to draw, and a failure as for check and show.
        out << prx_file_name << ": " << empty_prx_file << '\n';
        return 1;
    }
    add_night_spans(plot, store);
    if (!write_picture(prx_file_name, picture_file_name, plot, out, err)) return 1;

    if (!read_failure.empty()) {
        err << "tracekit: " << read_failure << '\n';
    } else if (!plot.cut_short.empty()) {
        lines << prx_file_name << ": " << plot.cut_short << '\n';
    }
    lines << prx_file_name << ": " << counted(static_cast<long long>(plot.panels.size()), "record") << " drawn in "
          << shown_file_name(picture_file_name, true);
    if (!options.with_trace_file.empty()) {
        lines << ", " << matched << " of them with the trace points of " << options.with_trace_file;
    }
    lines << '\n';
    return plot.cut_short.empty() && originals_complete ? 0 : 1;
}

}  // namespace tracekit
