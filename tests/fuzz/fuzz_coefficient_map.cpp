// Fuzz target: arbitrary bytes as a month's URSI coefficient map, loaded by the driver.
//
// Arbitrary bytes as the URSI coefficient map of a month: loaded by the
// prediction driver from a scratch directory, as from the working directory,
// and when it loads, used for a prediction, so that damaged coefficients go
// through the blend and the F2-layer map too.
#include <cstddef>
#include <cstdint>

#include "fuzz/fuzz_scratch.hpp"
#include "models/prediction.hpp"

namespace {

constexpr int january = 1;
constexpr float sunspot_number = 100.0f;

}  // namespace

// Traps when the loader's result contradicts itself; anything else it throws
// escapes, and the fuzzer reports it.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tracekit;
    const std::filesystem::path& directory = fuzzing::scratch_directory("map");
    fuzzing::write_scratch_file(directory / "URSI11.ASC", reinterpret_cast<const char*>(data), size);
    Fof2CoefficientStore store;
    store.primary_directory = directory.string();
    PredictionSet predictions;
    try {
        if (!load_fof2_coefficients(january, sunspot_number, store)) __builtin_trap();
    } catch (const CoefficientFileError&) {
        // A map that cannot be read whole leaves the store as it was.
        if (store.loaded_month != 0) __builtin_trap();
        return 0;
    }
    if (store.loaded_month != january) __builtin_trap();
    // A station by day in mid-January; the loaded month and sunspot number
    // need no reload.
    predict_critical_frequencies(-30.5f, 25.0f, 1995, 15, 12, 0, 0, sunspot_number, store, predictions);
    return 0;
}
