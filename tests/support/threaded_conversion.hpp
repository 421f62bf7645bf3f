// One trace data file converted on one thread or several, and all that the conversion shows, for comparison.
#pragma once

#include <cstddef>
#include <exception>
#include <istream>
#include <memory>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "conversion/file_conversion.hpp"
#include "conversion/parallel_conversion.hpp"
#include "models/prediction.hpp"

namespace tracekit::testing {

// All that a conversion of a file shows.
struct Converted {
    std::string prx;
    int records_written = 0;
    int records = 0;
    bool faulted = false;
    std::string message;
    int line_number = 0;
    std::string line_text;
    bool at_end_of_file = false;
    std::vector<int> missing_maps;
    std::string thrown;  // what() of what the conversion threw
    std::string station_name;

    bool operator==(const Converted&) const = default;
};

inline std::ostream& operator<<(std::ostream& out, const Converted& c) {
    return out << c.prx.size() << " PRX bytes, " << c.records_written << "/" << c.records << " records, fault "
               << c.faulted << " \"" << c.message << "\" line " << c.line_number << " \"" << c.line_text.substr(0, 40)
               << "\" end " << c.at_end_of_file << ", " << c.missing_maps.size() << " months missing, thrown \""
               << c.thrown << "\"";
}

// Converts an open trace data file on `threads` threads (1: the conversion of
// one thread, convert_open_trace_file) in chunks of chunk_bytes, with the
// run's maps (every month looked for).
inline Converted convert_on_threads(std::istream& trace_file, bool dry_run, int threads, std::size_t chunk_bytes,
                                    const ProgramSettings& settings, const std::shared_ptr<Fof2MapCache>& maps) {
    std::ostringstream prx_file;
    RunRecords records;
    Converted converted;
    ConversionOutcome outcome;
    try {
        if (threads == 1) {
            outcome = convert_open_trace_file(trace_file, dry_run ? nullptr : &prx_file, settings, maps, records,
                                              converted.missing_maps, converted.records, {});
        } else {
            outcome = convert_trace_file_in_parallel(trace_file, dry_run ? nullptr : &prx_file, settings, maps,
                                                     records, converted.missing_maps, converted.records,
                                                     ParallelConversion{threads, chunk_bytes});
        }
    } catch (const std::exception& failure) {
        converted.thrown = failure.what();
    }
    converted.prx = prx_file.str();
    converted.records_written = outcome.records_written;
    converted.faulted = outcome.fault.has_value();
    if (outcome.fault) {
        converted.message = outcome.fault->message;
        converted.line_number = outcome.fault->line_number;
        converted.line_text = outcome.fault->line_text;
        converted.at_end_of_file = outcome.fault->at_end_of_file;
    }
    converted.station_name = records.station.station_name;
    return converted;
}

}  // namespace tracekit::testing
