// The prediction driver: foE, foF1 and foF2 of an ionogram, and the foF2 coefficient store.
//
// Computes: the three predicted critical frequencies of an ionogram from its
// station, time and sunspot number, through the solar geometry, the layer
// models, the main field and the month's foF2 map.
// Holds for: what each of those models holds for; the foF2 map's sunspot
// number is limited to 150, the layer models take it as it is.
// Exact to: each frequency rounded to 0.001 MHz from the models' results.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

#include "formats/system_files.hpp"
#include "models/prediction_set.hpp"

namespace tracekit {

// Values in one coefficient file: two sets, for sunspot numbers 0 and 100.
constexpr int fof2_file_value_count = 1976;
constexpr int fof2_file_line_count = 494;
// Highest sunspot number used for the foF2 blend.
constexpr float fof2_sunspot_limit = 150.0f;

constexpr int months_in_year = 12;
constexpr int days_in_longest_year = 366;

// A coefficient file that opened but cannot be read whole; what() names the
// file and the line, file() is its path and reason() what is wrong there.
class CoefficientFileError : public FileFailure {
public:
    using FileFailure::FileFailure;
};

// One month's coefficient file as a run found it.
struct Fof2MapFile {
    enum class State { not_looked_for, missing, read, malformed };
    State state = State::not_looked_for;
    std::array<float, fof2_file_value_count> values{};  // read: the file's values in reading order
    std::optional<CoefficientFileError> error;           // malformed: the error its reading threw
};

// The coefficient files of a run, month m at index m - 1. Each is looked for
// and read at most once in a run: a month whose file was not found is not
// looked for again, and a file read is kept as read, so that every file of
// the run blends its own sunspot number from it. Once every month has been
// looked for (look_for_every_fof2_map) it is only read, and the threads of a
// run may share it.
struct Fof2MapCache {
    std::array<Fof2MapFile, months_in_year> months;
};

// The driver's values that depend on the station alone or on the station and
// the day, kept from call to call: the main field once per station, the noon
// solar geometry once per day of the year. They hold for the station whose
// coordinates they name (by their exact bits).
struct StationModelValues {
    bool known = false;              // false: nothing computed yet
    std::uint32_t latitude_bits = 0;
    std::uint32_t longitude_bits = 0;
    float dip = 0.0f;                // degrees, main field at 300 km
    float modified_dip = 0.0f;       // degrees
    float dip_latitude = 0.0f;       // degrees
    struct Noon {
        bool known = false;
        float zenith_angle = 0.0f;   // degrees
        float sunrise = 0.0f;        // hours of local time, or a marker
        float sunset = 0.0f;
    };
    std::array<Noon, days_in_longest_year> noon{};  // day of the year d at index d - 1
};

// The foF2 coefficients of the last loaded month, kept for the whole run,
// with what the driver keeps from call to call.
struct Fof2CoefficientStore {
    std::array<float, fof2_file_value_count> values{};  // all 0.0 at start
    int loaded_month = 0;
    float loaded_sunspot = 0.0f;
    std::string primary_directory;      // where URSInn.ASC / ursinn.asc are looked for first; empty = the current working directory
    std::string fallback_directory;     // from TRACEKIT_URSI_DIR, set by the program at start; empty = none
    std::string installed_directory;    // the maps installed with the program, looked for last; empty = none
    // The run's coefficient files, shared by its stores; without it every
    // load looks for its file again.
    std::shared_ptr<Fof2MapCache> maps;
    StationModelValues station_models;
};


// The names a month's coefficient file is looked for under, in this order:
// URSInn.ASC and ursinn.asc, nn = month + 10 (URSI11.ASC for January).
//
//   month   1 to 12
std::array<std::string, 2> fof2_map_file_names(int month);

// Loads the coefficient file of a month and blends its two sets.
//
//   month          in      1 to 12; the file is URSInn.ASC or ursinn.asc, nn = month + 10,
//                          looked for in primary_directory, then in fallback_directory,
//                          then in installed_directory
//   map_sunspot    in      sunspot number of the blend, already limited to 150
//   store          in/out  on success: values[0..987] the blend, values[988..1975] the
//                          file's second set, loaded_month and loaded_sunspot set
//
// Returns false, and leaves the store untouched, when no file can be opened.
// Throws CoefficientFileError, leaving the store untouched, when the file has
// fewer than 494 lines or a field that cannot be read as a number. With
// store.maps the file is looked for and read only the first time the run
// needs its month; later loads blend from the values kept there, a month not
// found stays not found and a malformed file gives its error again.
bool load_fof2_coefficients(int month, float map_sunspot, Fof2CoefficientStore& store);

// Looks for the file of every month that store.maps (set) has not looked for
// yet and reads it, so that the cache is only read from then on. A malformed
// file throws nothing here: its error comes when a load needs its month.
void look_for_every_fof2_map(Fof2CoefficientStore& store);

// True when a file of the cache opened but cannot be read whole.
bool holds_malformed_fof2_map(const Fof2MapCache& maps);

// The values a prediction passes through on the way to its three frequencies.
struct PredictionSteps {
    float local_time = 0.0f;         // hours, 0 to 24, at the observation
    float zenith_angle = 0.0f;       // degrees, of the sun at the observation
    float noon_zenith_angle = 0.0f;  // degrees, of the sun at local noon
    float sunrise = 0.0f;            // hours of local time, or sun_never_sets / sun_never_rises
    float sunset = 0.0f;             // as sunrise
    bool night = false;              // the observation lies outside sunrise to sunset, or in polar night
    float dip = 0.0f;                // degrees, of the main field at 300 km
    float modified_dip = 0.0f;       // degrees
};

// Predicts the critical frequencies of one ionogram.
//
//   latitude         in      degrees, geographic, north positive
//   longitude        in      degrees, geographic east
//   year             in      four-digit year
//   day_of_year      in      1 for 1 January
//   hour, minute, second  in  observation time, UT
//   sunspot_number   in      12-month smoothed sunspot number
//   store            in/out  the month's coefficients, reloaded when the month or the
//                            limited sunspot number changes
//   predictions      in/out  predicted_foe and predicted_fof1 (999.9 for no F1 layer)
//                            are always set, MHz to 0.001; fof2_map_found says whether
//                            the month's coefficients are at hand, and then predicted_fof2
//                            and kept_fof2 hold the predicted foF2; else predicted_fof2 is
//                            none and kept_fof2 keeps its value
//
// Throws CoefficientFileError from the load.
void predict_critical_frequencies(float latitude, float longitude, std::int16_t year, std::int16_t day_of_year,
                                  std::int16_t hour, std::int16_t minute, std::int16_t second,
                                  float sunspot_number, Fof2CoefficientStore& store, PredictionSet& predictions);

// As above, and also gives the values found on the way.
//
//   steps   out  set on every call, also when no coefficient file opens
void predict_critical_frequencies(float latitude, float longitude, std::int16_t year, std::int16_t day_of_year,
                                  std::int16_t hour, std::int16_t minute, std::int16_t second,
                                  float sunspot_number, Fof2CoefficientStore& store, PredictionSet& predictions,
                                  PredictionSteps& steps);

// As predict_critical_frequencies, for a caller that uses foE and foF1
// alone: the month's coefficient file is looked for and loaded just the same
// (the store, fof2_map_found and the error of a malformed file are what the
// whole prediction leaves), but the foF2 map is not evaluated: predicted_fof2
// is none, and kept_fof2 keeps its value.
void predict_foe_and_fof1(float latitude, float longitude, std::int16_t year, std::int16_t day_of_year,
                          std::int16_t hour, std::int16_t minute, std::int16_t second, float sunspot_number,
                          Fof2CoefficientStore& store, PredictionSet& predictions);

}  // namespace tracekit
