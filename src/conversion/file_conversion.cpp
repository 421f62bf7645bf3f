// One trace data file converted to its PRX file, and the JSON object that reports it.
#include "conversion/file_conversion.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <utility>

#include "formats/json_lines.hpp"
#include "formats/partial_file.hpp"
#include "formats/system_files.hpp"
#include "formats/trace_file.hpp"

namespace tracekit {

namespace {

// The buffer of a trace data file's stream, bytes. The reader takes what the
// stream holds at each read, so this is how much one read of the system
// takes: the stream's own buffer reads 8 KiB at a time, ten times as many
// reads for a large file, and a third more for a file of 10 ionograms.
constexpr std::streamsize trace_input_buffer_length = 64 * 1024;

// Makes the records of a conversion what a new RunRecords is, but for what
// the files hand on: the coefficient store and the PRX field texts.
void start_afresh(RunRecords& records) {
    // Every member of RunRecords is named here: one added changes its size.
    struct Members {
        StationConstants station;
        IonogramRecord ionogram;
        float frequency_step, height_step;
        PredictionSet predictions;
        Fof2CoefficientStore coefficients;
        PrxRecord prx_record;
        PrxFieldTexts prx_field_texts;
        bool fof2_wanted;
    };
    static_assert(sizeof(Members) == sizeof(RunRecords), "a member of RunRecords is not made afresh");
    records.station = {};
    records.ionogram = {};
    records.frequency_step = unset_grid_step;
    records.height_step = unset_grid_step;
    records.predictions = {};
    records.prx_record = {};
    records.fof2_wanted = false;
}

// True when the file may be converted on several threads: a regular file,
// which gives its bytes whatever reads it how far, larger than one chunk
// (a smaller one would only pay for the threads and the maps), with maps
// that the threads only read, every month looked for and none malformed (a
// malformed map is met by one thread, at the ionogram where OPTION 1 meets it).
bool converts_on_threads(const std::string& trace_file_name, const ProgramSettings& settings,
                         const std::shared_ptr<Fof2MapCache>& maps, const ParallelConversion& parallel) {
    std::error_code error;
    if (maps == nullptr || !std::filesystem::is_regular_file(trace_file_name, error)) return false;
    const std::uintmax_t size = std::filesystem::file_size(trace_file_name, error);
    if (error || size <= parallel.chunk_bytes) return false;
    Fof2CoefficientStore lookup;
    use_map_directories(settings, maps, lookup);
    look_for_every_fof2_map(lookup);
    return !holds_malformed_fof2_map(*maps);
}

}  // namespace

std::string without_line_control(const std::string& stored_text) {
    return stored_text.empty() ? stored_text : stored_text.substr(1);
}

ConversionOutcome convert_open_trace_file(std::istream& trace_file, std::ostream* prx_file,
                                          const ProgramSettings& settings, const std::shared_ptr<Fof2MapCache>& maps,
                                          RunRecords& conversion, std::vector<int>& missing_maps, int& records,
                                          const PassedIonogramObserver& on_ionogram) {
    use_map_directories(settings, maps, conversion.coefficients);
    records = 0;
    return convert_trace_stream(
        trace_file, prx_file, conversion,
        [&](const IonogramRecord& ionogram, const PredictionSet& predictions) {
            const bool map_found = predictions.fof2_map_found;
            const int month = ionogram.time.month;
            if (!map_found && std::find(missing_maps.begin(), missing_maps.end(), month) == missing_maps.end()) {
                missing_maps.push_back(month);
            }
            if (on_ionogram) on_ionogram(ionogram, predictions, map_found);
        },
        {}, [&records](const PrxRecord&) { ++records; });
}

FileConversion convert_trace_file(const std::string& trace_file_name, const std::string& prx_file_name,
                                  bool dry_run, const ProgramSettings& settings,
                                  const std::shared_ptr<Fof2MapCache>& maps, CoefficientsAndFieldTexts& kept,
                                  const ConversionStreams& streams, const ParallelConversion& parallel) {
    FileConversion result;
    const auto trace_input_buffer = std::make_unique_for_overwrite<char[]>(trace_input_buffer_length);
    std::ifstream trace_file;
    trace_file.rdbuf()->pubsetbuf(trace_input_buffer.get(), trace_input_buffer_length);
    // Written beside its name and put in place whole at the end; whatever
    // ends the conversion before leaves the name as it was.
    PartialFile prx_file;
    try {
        FileIdentity input;
        if (streams.trace_input == nullptr) open_trace_input(trace_file, trace_file_name, input);
        if (!dry_run && streams.prx_output == nullptr) {
            open_prx_output(prx_file, prx_file_name, streams.trace_input == nullptr ? &input : nullptr);
        }
    } catch (const FileOpenError& failure) {
        result.failure = failure.what();
        return result;
    }
    std::istream& trace_input = streams.trace_input != nullptr ? *streams.trace_input : trace_file;
    std::ostream& prx_output = streams.prx_output != nullptr ? *streams.prx_output : prx_file.stream();
    // The records reported are those the PRX file holds: none when it is not put in place.
    const auto put_in_place = [&]() {
        try {
            if (streams.prx_output != nullptr) {
                errno = 0;
                prx_output.flush();
                if (prx_output.fail()) throw FileWriteError(prx_file_name, write_failure_reason());
            } else {
                put_partial_file_in_place(prx_file);
            }
        } catch (const FileFailure& failure) {
            if (result.failure.empty()) result.failure = failure.what();
            result.records = 0;
        }
    };
    // Fresh for every file, so each converts as an OPTION 1 run of it alone
    // would; only what is kept is handed on, whatever ended the file before.
    RunRecords& conversion = kept.records;
    start_afresh(conversion);
    try {
        std::ostream* records_to = dry_run ? nullptr : &prx_output;
        if (parallel.threads > 1 && streams.trace_input == nullptr &&
            converts_on_threads(trace_file_name, settings, maps, parallel)) {
            result.outcome = convert_trace_file_in_parallel(trace_input, records_to, settings, maps, conversion,
                                                            result.missing_maps, result.records, parallel);
        } else {
            result.outcome = convert_open_trace_file(trace_input, records_to, settings, maps, conversion,
                                                     result.missing_maps, result.records, {});
        }
    } catch (const CoefficientFileError& failure) {
        result.map_error = failure;
        return result;
    } catch (const PrxWriteError& failure) {
        result.failure = FileWriteError(prx_file_name, failure.reason()).what();
        result.records = 0;
        return result;
    } catch (const TraceFileReadError& failure) {
        // As at a fatal data error, the records before the line that cannot be read stay.
        result.failure = failure.what();
        if (!dry_run) put_in_place();
        return result;
    }
    if (!dry_run) put_in_place();
    return result;
}

std::string conversion_json(const std::string& trace_file_name, const std::string& prx_file_name, bool dry_run,
                            const FileConversion& result) {
    const bool ok = result.failure.empty() && !result.outcome.fault;
    std::vector<JsonMember> members = {
        {"input", json_string(trace_file_name)},
        {"prx", dry_run ? "null" : json_string(prx_file_name)},
        {"ok", ok ? "true" : "false"},
        {"records", std::to_string(result.records)},
    };
    if (!result.failure.empty()) {
        members.insert(members.end(), {{"message", json_string(result.failure)}, {"line", "null"}, {"text", "null"}});
    } else if (!ok) {
        const DataFault& fault = *result.outcome.fault;
        // At the end of the file the message keeps its record: it says where the file ended.
        const std::string message =
            fault.at_end_of_file
                ? without_line_control(fault.message) + " " + without_line_control(trace_file_line_record(fault))
                : without_line_control(fault.message);
        members.insert(members.end(), {{"message", json_string(message)},
                                       {"line", std::to_string(fault.line_number)},
                                       {"text", fault.at_end_of_file ? "null" : json_string(fault.line_text)}});
    }
    return json_object(members);
}

}  // namespace tracekit
