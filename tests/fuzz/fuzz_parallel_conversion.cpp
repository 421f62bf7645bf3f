// Fuzz target: arbitrary bytes as a trace data file, converted on several threads and on one.
//
// The conversion on threads cuts the file into chunks wherever a line looks
// like the start of an ionogram and must still write exactly the records of
// one thread, end with the same fault at the same line, and throw the same.
// Chunks of a few bytes put the cuts on every line of a small input. No
// coefficient file can open, so only the data decide the path.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <sstream>
#include <string>

#include "conversion/run_records.hpp"
#include "models/prediction.hpp"
#include "support/threaded_conversion.hpp"

namespace {

using namespace tracekit;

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
testing::Converted convert(const std::string& text, const NoMaps& maps, int threads, std::size_t chunk_bytes) {
    std::istringstream trace_file(text);
    return testing::convert_on_threads(trace_file, false, threads, chunk_bytes, maps.settings, maps.cache);
}

}  // namespace

// Converts data[0..size) on one thread, then on three in chunks of one byte
// and of a tenth of the input, and traps when the two differ in anything.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const NoMaps maps;
    const std::string text(reinterpret_cast<const char*>(data), size);
    const testing::Converted one_thread = convert(text, maps, 1, 0);
    for (const std::size_t chunk_bytes : {std::size_t{1}, size / 10 + 1}) {
        if (!(convert(text, maps, 3, chunk_bytes) == one_thread)) __builtin_trap();
    }
    return 0;
}
