// The prediction driver and the loading of the URSI coefficient maps.
#include "models/prediction.hpp"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string_view>
#include <system_error>
#include <vector>

#include "checks/calendar.hpp"
#include "checks/rounding.hpp"
#include "formats/text_lines.hpp"
#include "models/angles.hpp"
#include "models/fof2_map.hpp"
#include "models/layer_models.hpp"
#include "models/main_field.hpp"
#include "models/solar_geometry.hpp"

namespace tracekit {

namespace {

// Layout of a coefficient line: one skipped character, then four fields of 15.
constexpr std::size_t first_field_column = 1;
constexpr std::size_t field_width = 15;
constexpr int fields_per_line = 4;

// Returns true when text is a number in exponent notation: an optional sign,
// digits with an optional decimal point, then E or e, an optional sign and digits.
bool is_exponent_number(std::string_view text) {
    std::size_t at = 0;
    const auto digits = [&]() {
        const std::size_t start = at;
        while (at < text.size() && text[at] >= '0' && text[at] <= '9') ++at;
        return at - start;
    };
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) ++at;
    std::size_t mantissa_digits = digits();
    if (at < text.size() && text[at] == '.') {
        ++at;
        mantissa_digits += digits();
    }
    if (mantissa_digits == 0) return false;
    if (at >= text.size() || (text[at] != 'E' && text[at] != 'e')) return false;
    ++at;
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) ++at;
    if (digits() == 0) return false;
    return at == text.size();
}

// Reads one coefficient field: blanks around the number are allowed, nothing else.
//
//   field   the field's characters
//
// Returns the value, or nothing when the field is not a number in exponent
// notation or is beyond the range of a single-precision real.
std::optional<float> parse_coefficient_field(std::string_view field) {
    const auto blank = [](char ch) { return ch == ' ' || ch == '\t'; };
    while (!field.empty() && blank(field.front())) field.remove_prefix(1);
    while (!field.empty() && blank(field.back())) field.remove_suffix(1);
    if (!is_exponent_number(field)) return std::nullopt;
    // from_chars takes no leading plus sign.
    if (field.front() == '+') field.remove_prefix(1);
    float value = 0.0f;
    const auto [end, error] = std::from_chars(field.data(), field.data() + field.size(), value);
    if (error != std::errc() || end != field.data() + field.size()) return std::nullopt;
    return value;
}

// Ends the load of a coefficient file that cannot be read whole.
//
//   path          the file as opened
//   line_number   the line that could not be read, from 1
//   what          what is wrong with it
[[noreturn]] void throw_line_error(const std::string& path, int line_number, const std::string& what) {
    const std::string reason = "line " + std::to_string(line_number) + ": " + what;
    throw CoefficientFileError("coefficient file \"" + path + "\" " + reason, path, reason);
}

// Reads the 1976 values of an open coefficient file in reading order.
//
//   input    the open file
//   path     its name as opened, for the messages
//   values   out  the values, first value first
void read_coefficient_values(std::ifstream& input, const std::string& path,
                             std::array<float, fof2_file_value_count>& values) {
    std::string line;
    std::size_t next = 0;
    for (int line_number = 1; line_number <= fof2_file_line_count; ++line_number) {
        const LineRead read = read_text_line(input, line);
        if (read == LineRead::too_long) {
            throw_line_error(path, line_number,
                             "the line is longer than " + std::to_string(longest_line_length) + " characters");
        }
        if (read == LineRead::end_of_input) {
            throw_line_error(path, line_number, "the file ends before this line, " +
                                                    std::to_string(fof2_file_line_count) + " lines are needed");
        }
        for (int field = 0; field < fields_per_line; ++field) {
            const std::size_t start = first_field_column + std::size_t(field) * field_width;
            if (line.size() < start + field_width) {
                throw_line_error(path, line_number,
                                 "field " + std::to_string(field + 1) + " lies beyond the end of the line");
            }
            const std::optional<float> value = parse_coefficient_field(std::string_view(line).substr(start, field_width));
            if (!value) {
                throw_line_error(path, line_number,
                                 "field " + std::to_string(field + 1) + " cannot be read as a number");
            }
            values[next++] = *value;
        }
    }
}

// Looks for a month's coefficient file and reads it.
//
//   month   in   1 to 12; the file is URSInn.ASC or ursinn.asc, nn = month + 10
//   store   in   the directories to look in, in order
//   file    out  missing when no file opens; else read with its values in
//                reading order, or malformed with the report of what is wrong
void read_fof2_map(int month, const Fof2CoefficientStore& store, Fof2MapFile& file) {
    const std::array<std::string, 2> names = fof2_map_file_names(month);

    std::vector<std::filesystem::path> directories{std::filesystem::path(store.primary_directory)};
    if (!store.fallback_directory.empty()) directories.emplace_back(store.fallback_directory);
    if (!store.installed_directory.empty()) directories.emplace_back(store.installed_directory);

    std::ifstream input;
    std::string path;
    for (const std::filesystem::path& directory : directories) {
        for (const std::string& name : names) {
            const std::filesystem::path candidate = directory.empty() ? std::filesystem::path(name) : directory / name;
            input.open(candidate, std::ios::binary);
            if (input.is_open()) {
                path = candidate.string();
                break;
            }
            input.clear();
        }
        if (input.is_open()) break;
    }
    if (!input.is_open()) {
        file.state = Fof2MapFile::State::missing;
        return;
    }
    // A directory opens as a stream and reads as nothing; it is no map.
    std::error_code error;
    if (std::filesystem::is_directory(path, error)) {
        const std::string reason = std::strerror(EISDIR);
        file.state = Fof2MapFile::State::malformed;
        file.error = CoefficientFileError("cannot read \"" + path + "\": " + reason, path, reason);
        return;
    }
    try {
        read_coefficient_values(input, path, file.values);
        file.state = Fof2MapFile::State::read;
    } catch (const CoefficientFileError& failure) {
        file.state = Fof2MapFile::State::malformed;
        file.error = failure;
    }
}

// The bits of a float, so that the station kept is recognised exactly (0.0
// and -0.0 apart, a NaN never matching).
std::uint32_t float_bits(float value) { return std::bit_cast<std::uint32_t>(value); }

// The station values of the driver for a station, computed when the station
// differs from the one kept: the main field at 300 km, its dip and modified
// dip and the dip latitude atan(0.5 tan(dip)), all degrees; the noon table
// emptied.
//
//   kept       in/out  the values of the last station
//   latitude   in      degrees, north positive
//   longitude  in      degrees east
StationModelValues& models_of_station(StationModelValues& kept, float latitude, float longitude) {
    const bool same = kept.known && !std::isnan(latitude) && !std::isnan(longitude) &&
                      kept.latitude_bits == float_bits(latitude) && kept.longitude_bits == float_bits(longitude);
    if (same) return kept;
    kept.known = true;
    kept.latitude_bits = float_bits(latitude);
    kept.longitude_bits = float_bits(longitude);
    float total_field = 0.0f;
    compute_main_field(latitude, longitude, ionospheric_field_height, total_field, kept.dip, kept.modified_dip);
    kept.dip_latitude = static_cast<float>(
        std::atan(0.5 * std::tan(double(kept.dip) * double(degree_to_radian))) / double(degree_to_radian));
    kept.noon.fill(StationModelValues::Noon{});
    return kept;
}

// The solar geometry at local noon of a day at the station of `station`
// (compute_solar_geometry at 12.0 hours), computed once per day of the year.
//
//   station       in/out  the station's values; the day's entry filled
//   day_of_year   in      1 to 366 are kept; any other is computed each time
//   zenith_angle, sunrise, sunset  out  as compute_solar_geometry gives them
void noon_solar_geometry(StationModelValues& station, std::int16_t day_of_year, float latitude, float longitude,
                         float& zenith_angle, float& sunrise, float& sunset) {
    const float noon = 12.0f;
    if (day_of_year < 1 || day_of_year > days_in_longest_year) {
        compute_solar_geometry(day_of_year, noon, latitude, longitude, zenith_angle, sunrise, sunset);
        return;
    }
    StationModelValues::Noon& day = station.noon[static_cast<std::size_t>(day_of_year - 1)];
    if (!day.known) {
        compute_solar_geometry(day_of_year, noon, latitude, longitude, day.zenith_angle, day.sunrise, day.sunset);
        day.known = true;
    }
    zenith_angle = day.zenith_angle;
    sunrise = day.sunrise;
    sunset = day.sunset;
}

// The whole prediction (see predict_critical_frequencies), the foF2 map
// evaluated only when asked for.
void predict(float latitude, float longitude, std::int16_t year, std::int16_t day_of_year, std::int16_t hour,
             std::int16_t minute, std::int16_t second, float sunspot_number, Fof2CoefficientStore& store,
             PredictionSet& predictions, PredictionSteps& steps, bool evaluate_fof2) {
    const float universal_time =
        static_cast<float>((double(minute) / 60.0 + double(second) / 3600.0) + double(hour));
    float local_time = static_cast<float>(double(longitude) / 15.0 + double(universal_time));
    if (local_time < 0.0f) local_time = static_cast<float>(double(local_time) + 24.0);
    if (local_time >= 24.0f) local_time = static_cast<float>(double(local_time) - 24.0);
    steps.local_time = local_time;

    steps.zenith_angle = solar_zenith_angle(day_of_year, local_time, latitude, longitude);
    StationModelValues& station_models = models_of_station(store.station_models, latitude, longitude);
    noon_solar_geometry(station_models, day_of_year, latitude, longitude, steps.noon_zenith_angle, steps.sunrise,
                        steps.sunset);
    const float zenith_angle = steps.zenith_angle;
    const float sunrise = steps.sunrise;
    const float sunset = steps.sunset;

    const float map_sunspot = sunspot_number > fof2_sunspot_limit ? fof2_sunspot_limit : sunspot_number;
    const double r = sunspot_number;
    const float solar_flux = static_cast<float>(double(63.75f) + r * (double(0.728f) + double(0.00089f) * r));

    predictions.predicted_foe =
        round_to_thousandth(predict_foe(solar_flux, zenith_angle, steps.noon_zenith_angle, std::fabs(latitude)).foe);

    // The markers are far outside any time of day.
    bool night = false;
    if (std::fabs(sunrise) > 25.0f) {
        night = sunrise < 0.0f;
    } else if (sunrise <= sunset) {
        night = local_time > sunset || local_time < sunrise;
    } else {
        night = local_time > sunset && local_time < sunrise;
    }
    steps.night = night;

    steps.dip = station_models.dip;
    steps.modified_dip = station_models.modified_dip;
    const float modified_dip = steps.modified_dip;
    const float dip_latitude = station_models.dip_latitude;

    predictions.predicted_fof1 = no_predicted_fof1;
    if (!night) {
        const float fof1 = round_to_thousandth(predict_fof1(std::fabs(dip_latitude), sunspot_number, zenith_angle));
        if (fof1 > predictions.predicted_foe) predictions.predicted_fof1 = fof1;
    }

    predictions.predicted_fof2.reset();
    predictions.fof2_map_found = false;
    const int month = month_of_day(year, day_of_year);
    if (month != store.loaded_month || map_sunspot != store.loaded_sunspot) {
        if (!load_fof2_coefficients(month, map_sunspot, store)) return;
    }
    predictions.fof2_map_found = true;
    if (!evaluate_fof2) return;
    const float fof2 = evaluate_fof2_map(modified_dip, latitude, longitude, store.values.data(), universal_time);
    predictions.predicted_fof2 = round_to_thousandth(fof2);
    predictions.kept_fof2 = *predictions.predicted_fof2;
}

}  // namespace

std::array<std::string, 2> fof2_map_file_names(int month) {
    const std::string number = std::to_string(month + 10);
    return {"URSI" + number + ".ASC", "ursi" + number + ".asc"};
}

namespace {

// load_fof2_coefficients from the map file of the month, looked for first
// when it has not been.
bool blend_fof2_map(int month, float map_sunspot, Fof2CoefficientStore& store, Fof2MapFile& file) {
    if (file.state == Fof2MapFile::State::not_looked_for) read_fof2_map(month, store, file);
    if (file.state == Fof2MapFile::State::missing) return false;
    if (file.state == Fof2MapFile::State::malformed) throw *file.error;

    // The blend goes to the store and leaves the file's values as read, for
    // the next blend of another sunspot number.
    constexpr std::size_t set_size = fof2_file_value_count / 2;
    const float weight = static_cast<float>(double(map_sunspot) / 100.0);
    for (std::size_t i = 0; i < set_size; ++i) {
        store.values[i] = static_cast<float>(double(file.values[i]) * (1.0 - double(weight)) +
                                             double(file.values[set_size + i]) * double(weight));
    }
    std::copy(file.values.begin() + set_size, file.values.end(), store.values.begin() + set_size);
    store.loaded_month = month;
    store.loaded_sunspot = map_sunspot;
    return true;
}

}  // namespace

bool load_fof2_coefficients(int month, float map_sunspot, Fof2CoefficientStore& store) {
    if (store.maps != nullptr && month >= 1 && month <= months_in_year) {
        return blend_fof2_map(month, map_sunspot, store, store.maps->months[static_cast<std::size_t>(month - 1)]);
    }
    // A file of its own, made only here: it is 8 KB, and a month without a
    // map is asked for again at every ionogram.
    Fof2MapFile own_file;
    return blend_fof2_map(month, map_sunspot, store, own_file);
}

void look_for_every_fof2_map(Fof2CoefficientStore& store) {
    for (int month = 1; month <= months_in_year; ++month) {
        Fof2MapFile& file = store.maps->months[static_cast<std::size_t>(month - 1)];
        if (file.state == Fof2MapFile::State::not_looked_for) read_fof2_map(month, store, file);
    }
}

bool holds_malformed_fof2_map(const Fof2MapCache& maps) {
    return std::any_of(maps.months.begin(), maps.months.end(),
                       [](const Fof2MapFile& file) { return file.state == Fof2MapFile::State::malformed; });
}

void predict_critical_frequencies(float latitude, float longitude, std::int16_t year, std::int16_t day_of_year,
                                  std::int16_t hour, std::int16_t minute, std::int16_t second,
                                  float sunspot_number, Fof2CoefficientStore& store, PredictionSet& predictions) {
    PredictionSteps steps;
    predict_critical_frequencies(latitude, longitude, year, day_of_year, hour, minute, second, sunspot_number, store,
                                 predictions, steps);
}

void predict_critical_frequencies(float latitude, float longitude, std::int16_t year, std::int16_t day_of_year,
                                  std::int16_t hour, std::int16_t minute, std::int16_t second,
                                  float sunspot_number, Fof2CoefficientStore& store, PredictionSet& predictions,
                                  PredictionSteps& steps) {
    predict(latitude, longitude, year, day_of_year, hour, minute, second, sunspot_number, store, predictions, steps,
            true);
}

void predict_foe_and_fof1(float latitude, float longitude, std::int16_t year, std::int16_t day_of_year,
                          std::int16_t hour, std::int16_t minute, std::int16_t second, float sunspot_number,
                          Fof2CoefficientStore& store, PredictionSet& predictions) {
    PredictionSteps steps;
    predict(latitude, longitude, year, day_of_year, hour, minute, second, sunspot_number, store, predictions, steps,
            false);
}

}  // namespace tracekit
