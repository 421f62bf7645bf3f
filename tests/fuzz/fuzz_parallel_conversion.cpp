// Fuzz target: arbitrary bytes as a trace data file, converted on several threads and on one.
//
// The conversion on threads cuts the file into chunks wherever a line looks
// like the start of an ionogram and must still write exactly the records of
// one thread, end with the same fault at the same line, and throw the same.
// Chunks of a few bytes put the cuts on every line of a small input. No
// coefficient file can open, so only the data decide the path.
#include <cstddef>
#include <cstdint>
#include <exception>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "conversion/file_conversion.hpp"
#include "conversion/parallel_conversion.hpp"
#include "models/prediction.hpp"

namespace {

using namespace tracekit;

// All that a conversion shows.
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
    std::string thrown;

    bool operator==(const Converted&) const = default;
};

// The run's maps: none found, every month looked for once.
struct NoMaps {
    ProgramSettings settings;
    std::shared_ptr<Fof2MapCache> cache = std::make_shared<Fof2MapCache>();
    NoMaps() {
        settings.ursi_fallback_directory = "/nonexistent/tracekit-fuzz-ursi";
        Fof2CoefficientStore lookup;
        use_map_directories(settings, cache, lookup);
        lookup.primary_directory = "/nonexistent/tracekit-fuzz-ursi";
        look_for_every_fof2_map(lookup);
    }
};

// Converts text on `threads` threads (1: the conversion of one thread) in
// chunks of chunk_bytes.
Converted convert(const std::string& text, const NoMaps& maps, int threads, std::size_t chunk_bytes) {
    std::istringstream trace_file(text);
    std::ostringstream prx_file;
    RunRecords records;
    Converted converted;
    ConversionOutcome outcome;
    try {
        if (threads == 1) {
            outcome = convert_open_trace_file(trace_file, &prx_file, maps.settings, maps.cache, records,
                                              converted.missing_maps, converted.records, {});
        } else {
            outcome = convert_trace_file_in_parallel(trace_file, &prx_file, maps.settings, maps.cache, records,
                                                     converted.missing_maps, converted.records,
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
    return converted;
}

}  // namespace

// Converts data[0..size) on one thread, then on three in chunks of one byte
// and of a tenth of the input, and traps when the two differ in anything.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const NoMaps maps;
    const std::string text(reinterpret_cast<const char*>(data), size);
    const Converted one_thread = convert(text, maps, 1, 0);
    for (const std::size_t chunk_bytes : {std::size_t{1}, size / 10 + 1}) {
        if (!(convert(text, maps, 3, chunk_bytes) == one_thread)) __builtin_trap();
    }
    return 0;
}
