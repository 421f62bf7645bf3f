#include "cli/batch_forms.hpp"

#include <cerrno>
#include <fstream>

#include "cli/batch_files.hpp"
#include "cli/trace_plot.hpp"
#include "conversion/file_names.hpp"
#include "formats/trace_file.hpp"

namespace tracekit {

namespace {

// A stored text as the console shows it: without its line-control character.
std::string shown_text(const std::string& stored_text) {
    return stored_text.empty() ? stored_text : stored_text.substr(1);
}

// Runs the conversion of one open trace data file.
//
//   trace_file   the open file
//   prx_file     where records go; nullptr writes nothing
//   settings     the directories of the coefficient maps
//   conversion   out  the station and the last ionogram, as read
//   on_ionogram  called for each ionogram that passed its checks, or empty
ConversionOutcome run_conversion(std::istream& trace_file, std::ostream* prx_file, const ProgramSettings& settings,
                                 RunRecords& conversion,
                                 const IonogramObserver& on_ionogram) {
    use_map_directories(settings, conversion.coefficients);
    return convert_trace_stream(trace_file, prx_file, conversion, on_ionogram);
}

std::string cannot_open_line(const std::string& trace_file_name, const std::string& name, const std::string& reason) {
    return trace_file_name + ": cannot open \"" + name + "\": " + reason;
}

std::string cannot_write_line(const std::string& trace_file_name, const std::string& name) {
    const std::string reason = write_failure_reason();
    return trace_file_name + ": cannot write to \"" + name + "\": " + reason;
}

// Converts or checks one trace data file. Returns the file's line and sets
// `converted` when the whole file converted.
std::string convert_one_file(const std::string& trace_file_name, const std::string& prx_file_name, bool dry_run,
                             const ProgramSettings& settings, bool& converted) {
    converted = false;
    std::ifstream trace_file;
    const std::string input_failure = open_trace_input(trace_file, trace_file_name);
    if (!input_failure.empty()) return cannot_open_line(trace_file_name, trace_file_name, input_failure);
    std::ofstream prx_file;
    if (!dry_run) {
        const std::string output_failure = open_output(prx_file, prx_file_name);
        if (!output_failure.empty()) return cannot_open_line(trace_file_name, prx_file_name, output_failure);
    }
    ConversionOutcome outcome;
    try {
        // Fresh for every file, so each converts as an OPTION 1 run of it alone would.
        RunRecords conversion;
        outcome = run_conversion(trace_file, dry_run ? nullptr : &prx_file, settings, conversion, {});
    } catch (const PrxWriteError&) {
        return cannot_write_line(trace_file_name, prx_file_name);
    } catch (const TraceFileReadError& failure) {
        return trace_file_name + ": " + failure.what();
    }
    if (!dry_run) {
        errno = 0;
        prx_file.close();
        if (prx_file.fail()) return cannot_write_line(trace_file_name, prx_file_name);
    }
    if (!outcome.completed) return fatal_error_line(trace_file_name, outcome);
    converted = true;
    const std::string count = std::to_string(outcome.records_written);
    if (dry_run) return trace_file_name + ": " + count + " records checked, nothing written";
    return trace_file_name + ": " + count + " records written to " + prx_file_name;
}

}  // namespace

std::string fatal_error_line(const std::string& trace_file_name, const ConversionOutcome& outcome) {
    return trace_file_name + ": " + shown_text(outcome.message) + " " + shown_text(outcome.line_record);
}

int convert_trace_files(const std::vector<std::string>& trace_file_names, bool dry_run, std::ostream& out,
                        const ProgramSettings& settings) {
    const std::vector<std::string> prx_names = prx_file_names(trace_file_names);
    bool all_converted = true;
    for (std::size_t k = 0; k < trace_file_names.size(); ++k) {
        bool converted = false;
        out << convert_one_file(trace_file_names[k], prx_names[k], dry_run, settings, converted) << '\n';
        out.flush();
        all_converted = all_converted && converted;
    }
    return all_converted ? 0 : 1;
}

int plot_trace_file(const std::string& trace_file_name, const std::string& picture_file_name, std::ostream& out,
                    const ProgramSettings& settings) {
    if (same_file(trace_file_name, picture_file_name)) {
        throw UsageError("the picture \"" + picture_file_name + "\" would be the trace data file itself");
    }
    std::ifstream trace_file;
    const std::string input_failure = open_trace_input(trace_file, trace_file_name);
    if (!input_failure.empty()) {
        out << cannot_open_line(trace_file_name, trace_file_name, input_failure) << '\n';
        return 1;
    }
    TracePlot plot;
    plot.trace_file_name = trace_file_name;
    RunRecords conversion;
    ConversionOutcome outcome;
    std::string failure_line;
    try {
        outcome = run_conversion(trace_file, nullptr, settings, conversion,
                                 [&plot](const IonogramRecord& ionogram, const PredictionSet& predictions) {
                                     plot.panels.push_back(make_plot_panel(ionogram, predictions));
                                 });
    } catch (const TraceFileReadError& failure) {
        failure_line = trace_file_name + ": " + failure.what();
    }
    plot.station_name = trimmed_file_name(conversion.station.station_name);
    if (!outcome.completed) failure_line = fatal_error_line(trace_file_name, outcome);

    std::ofstream picture;
    const std::string output_failure = open_output(picture, picture_file_name);
    if (!output_failure.empty()) {
        throw std::runtime_error("cannot open \"" + picture_file_name + "\": " + output_failure);
    }
    write_trace_plot(picture, plot);
    errno = 0;
    picture.close();
    if (picture.fail()) {
        const std::string reason = write_failure_reason();
        throw std::runtime_error("cannot write to \"" + picture_file_name + "\": " + reason);
    }
    if (!failure_line.empty()) out << failure_line << '\n';
    out << trace_file_name << ": " << plot.panels.size() << " ionograms drawn in " << picture_file_name << '\n';
    return failure_line.empty() ? 0 : 1;
}

}  // namespace tracekit
