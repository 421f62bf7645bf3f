// PRX record construction: station groups, time digits, scaled values, resampled grids.
#include "conversion/prx_record.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <stdexcept>
#include <string>

#include "checks/grid_snapping.hpp"
#include "formats/number_layout.hpp"
#include "formats/prx_groups.hpp"

namespace tracekit {

namespace {

constexpr std::int32_t station_line_count = 1;
constexpr std::int32_t time_digit_count = 55;
constexpr std::int32_t scaled_value_count = 31;

// Sets position (from 1) of a record array.
template <typename Array, typename Value>
void set_position(Array& values, int position, Value value) {
    values[static_cast<std::size_t>(position - 1)] = value;
}

// The layer's number of trace points, checked against the points it holds.
int point_count(const LayerTrace& trace, Layer layer) {
    if (trace.point_count < 0 || static_cast<std::size_t>(trace.point_count) > trace.points.size()) {
        throw std::logic_error(std::string("the ") + layer_facts(layer).name + " trace holds " +
                               std::to_string(trace.points.size()) + " points but counts " +
                               std::to_string(trace.point_count));
    }
    return trace.point_count;
}

// Start frequency b of a layer with at least one point, MHz, as stored.
float grid_start(Layer layer, const IonogramRecord& ionogram, float frequency_step) {
    const float foe = ionogram.e_layer.critical_frequency;
    const float fof1 = ionogram.f1_layer.critical_frequency;
    const float first = layer_trace(ionogram, layer).points.front().frequency;
    switch (layer) {
    case Layer::f2:
        if (fof1 != no_critical_frequency) return fof1;
        if (foe != no_critical_frequency) return foe;
        return static_cast<float>(double(first) - double(frequency_step));
    case Layer::f1:
        if (foe != no_critical_frequency) return foe;
        return static_cast<float>(double(first) - double(frequency_step));
    case Layer::e: break;
    }
    return first;
}

// Refuses a layer grid of `count` frequencies (grid_frequency_count) that
// does not fit its record groups, so that no caller can make the resampling
// write beyond them. Returns the count.
int require_grid_fits(Layer layer, int count) {
    if (count <= layer_facts(layer).grid_capacity) return count;
    throw std::logic_error(std::string("the ") + layer_facts(layer).name + " grid of " + std::to_string(count) +
                           " frequencies exceeds the record's " + std::to_string(layer_facts(layer).grid_capacity));
}

// Grid frequency number k (from 0) of a layer whose grid starts at `start`,
// MHz, as stored: the E grid begins at its start, the F grids one step above it.
float grid_frequency(Layer layer, float start, int k, float frequency_step) {
    const int first_multiple = layer == Layer::e ? 0 : 1;
    return static_cast<float>(double(start) + double(k + first_multiple) * double(frequency_step));
}

// True when a trace point at `frequency` (MHz) lies on a grid frequency:
// within the matching tolerance, compared in double.
bool matches_grid_frequency(float grid_frequency, double frequency) {
    return std::fabs(double(grid_frequency) - frequency) < double(matching_tolerance);
}

// The grid frequency a trace point is matched to: the first from `first` on
// that it lies on, or `count` when it lies on none of them.
//
//   frequencies  count grid frequencies, MHz
//   first        the index to look from, below count
//   frequency    the point's frequency, MHz
int scan_for_grid_frequency(const float* frequencies, int first, int count, double frequency) {
    int k = first;
    while (k < count && !matches_grid_frequency(frequencies[k], frequency)) ++k;
    return k;
}

// What scan_for_grid_frequency finds, looked up by arithmetic first.
//
//   frequencies, first, count, frequency  as scan_for_grid_frequency takes them
//   steps_per_mhz  1 / the grid's step, which is positive and finite
//
// With such a step the grid frequencies never fall as their index rises
// (each step of their arithmetic is monotonic), so the ones a frequency
// matches form one run of indexes. An index in that run that is `first`, or
// whose predecessor is not in the run, is therefore the one the scan stops
// at. The index estimated from the frequency's distance to the first grid
// frequency is taken when it passes that test; otherwise the scan decides (a
// point off the grid, beyond it, not a number, or among grid frequencies that
// rounding made equal).
int find_grid_frequency(const float* frequencies, int first, int count, double frequency, double steps_per_mhz) {
    double estimate = (frequency - double(frequencies[0])) * steps_per_mhz;
    // Held within [0, count - 1], a NaN at 0, before it becomes an index; the
    // index from `first` on is taken last, so that the estimate does not wait
    // for the previous point's match.
    estimate = estimate > 0.0 ? estimate : 0.0;
    estimate = estimate < double(count - 1) ? estimate : double(count - 1);
    const int k = std::max(static_cast<int>(estimate + 0.5), first);
    // The grid frequency before k is looked at in any case (at k = 0, where k
    // is first, the one at k stands in for it), and the answers are combined
    // with & and |, so that whether k is first costs no branch on the data.
    const bool previous_matches = matches_grid_frequency(frequencies[std::max(k - 1, 0)], frequency);
    const bool run_starts_at_k = (k == first) | !previous_matches;
    if (matches_grid_frequency(frequencies[k], frequency) & run_starts_at_k) return k;
    return scan_for_grid_frequency(frequencies, first, count, frequency);
}

}  // namespace

bool holds_critical_frequency(Layer layer, const IonogramRecord& ionogram) {
    return layer_trace(ionogram, layer).critical_frequency < no_critical_frequency;
}

bool holds_first_frequency(Layer layer, const IonogramRecord& ionogram) {
    if (layer == Layer::f2 && holds_critical_frequency(Layer::f1, ionogram)) return false;
    return holds_critical_frequency(layer, ionogram);
}

bool scaled_value_fits_record(float value) { return prx_field_holds_real(prx_scaled_values_group, value); }

bool station_values_fit_record(const StationConstants& station) {
    for (const float value : {station.gyrofrequency, station.dip_angle, station.latitude, station.longitude,
                              station.sunspot_number}) {
        if (!prx_field_holds_real(prx_station_values_group, value)) return false;
    }
    return true;
}

bool station_line_fits_record(const std::string& station_name) {
    return station_name.find('\r') == std::string::npos;
}

bool predictions_fit_record(const PredictionSet& predictions) {
    return scaled_value_fits_record(predictions.predicted_foe) && scaled_value_fits_record(predictions.predicted_fof1);
}

bool grid_fits_record(Layer layer, const IonogramRecord& ionogram, float frequency_step) {
    const int count = grid_frequency_count(layer, ionogram, frequency_step);
    if (!prx_count_field_holds(count)) return false;
    if (count <= 0 || count > layer_facts(layer).grid_capacity) return true;
    const int frequencies_group = layer_facts(layer).frequencies_group;
    const float start = grid_start(layer, ionogram, frequency_step);
    const auto holds = [&](int k) {
        return prx_field_holds_real(frequencies_group, grid_frequency(layer, start, k, frequency_step));
    };
    // With a positive step the grid frequencies rise with k (each step of
    // their arithmetic is monotonic) and the values an F6.3 field shows form
    // one interval around 0, so the first and the last decide for all.
    if (frequency_step > 0.0f && std::isfinite(frequency_step)) return holds(0) && holds(count - 1);
    for (int k = 0; k < count; ++k) {
        if (!holds(k)) return false;
    }
    return true;
}

void init_prx_record(PrxRecord& record, const StationConstants& station) {
    record.group_counts.fill(0);
    record.group_counts[prx_station_values_group] = static_cast<std::int32_t>(station_value_count);
    record.station_values[station_value_gyrofrequency] = station.gyrofrequency;
    record.station_values[station_value_dip_angle] = station.dip_angle;
    record.station_values[station_value_latitude] = station.latitude;
    record.station_values[station_value_longitude] = station.longitude;
    record.station_values[station_value_sunspot_number] = station.sunspot_number;
    record.station_line = blank_station_line();
    const std::size_t length = std::min(station.station_name.size(), record.station_line.size());
    station.station_name.copy(record.station_line.data(), length);
}

int grid_frequency_count(Layer layer, const IonogramRecord& ionogram, float frequency_step) {
    if (point_count(layer_trace(ionogram, layer), layer) == 0) return 0;
    const double step = frequency_step;
    const double tolerance = matching_tolerance;
    const double critical = layer_trace(ionogram, layer).critical_frequency;
    const double start = grid_start(layer, ionogram, frequency_step);
    double count = std::trunc((critical + tolerance) / step) - std::trunc((start + tolerance) / step);
    if (layer == Layer::e) count = count + 1.0;
    if (std::isnan(count)) return std::numeric_limits<int>::max();
    return truncate_to_int32(count);
}

bool grid_fits(Layer layer, const IonogramRecord& ionogram, float frequency_step) {
    return grid_frequency_count(layer, ionogram, frequency_step) <= layer_facts(layer).grid_capacity;
}

namespace {

// resample_layer of a layer whose grid of `count` frequencies
// (grid_frequency_count) fits its record groups.
void resample_counted_layer(PrxRecord& record, Layer layer, const IonogramRecord& ionogram, float frequency_step,
                            int count) {
    const LayerFacts& facts = layer_facts(layer);
    const PrxLayerGrid grid = prx_layer_grid(record, layer);
    record.group_counts[static_cast<std::size_t>(facts.heights_group)] = count;
    record.group_counts[static_cast<std::size_t>(facts.frequencies_group)] = count;
    if (count <= 0) return;

    const LayerTrace& trace = layer_trace(ionogram, layer);
    const TracePoint* const points = trace.points.data();
    const int point_total = trace.point_count;
    const float start = grid_start(layer, ionogram, frequency_step);
    float* const frequencies = grid.frequencies;
    std::int32_t* const heights = grid.heights;
    // The frequencies first, in a loop of their own that the compiler can
    // make wide, then the heights of the points met along them: each point
    // in turn is looked for from the grid frequency after the last one matched.
    for (int k = 0; k < count; ++k) frequencies[k] = grid_frequency(layer, start, k, frequency_step);
    std::fill_n(heights, count, missing_height);
    const bool regular_step = frequency_step > 0.0f && std::isfinite(frequency_step);
    const double steps_per_mhz = 1.0 / double(frequency_step);
    int k = 0;
    for (int next_point = 0; next_point < point_total && k < count; ++next_point) {
        const double frequency = points[next_point].frequency;
        k = regular_step ? find_grid_frequency(frequencies, k, count, frequency, steps_per_mhz)
                         : scan_for_grid_frequency(frequencies, k, count, frequency);
        if (k == count) break;
        heights[k] = record_height(points[next_point].virtual_height);
        ++k;
    }
}

}  // namespace

void resample_layer(PrxRecord& record, Layer layer, const IonogramRecord& ionogram,
                    float frequency_step) {
    resample_counted_layer(record, layer, ionogram, frequency_step,
                           require_grid_fits(layer, grid_frequency_count(layer, ionogram, frequency_step)));
}

void build_prx_record(PrxRecord& record, const IonogramRecord& ionogram, std::int16_t full_year,
                      std::int16_t day_of_year, float frequency_step,
                      const PredictionSet& predictions) {
    // Every grid is refused before anything is written; each is counted once.
    const int f2_count = require_grid_fits(Layer::f2, grid_frequency_count(Layer::f2, ionogram, frequency_step));
    const int f1_count = require_grid_fits(Layer::f1, grid_frequency_count(Layer::f1, ionogram, frequency_step));
    const int e_count = require_grid_fits(Layer::e, grid_frequency_count(Layer::e, ionogram, frequency_step));

    record.group_counts[prx_station_line_group] = station_line_count;
    record.group_counts[prx_time_digits_group] = time_digit_count;
    record.group_counts[prx_scaled_values_group] = scaled_value_count;

    const float fof2 = ionogram.f2_layer.critical_frequency;
    const ObservationTime& time = ionogram.time;

    auto& digits = record.time_digits;
    digits.fill(0);
    set_position(digits, 1, (full_year % 100) / 10);
    set_position(digits, 2, full_year % 10);
    set_position(digits, 3, day_of_year / 100);
    set_position(digits, 4, (day_of_year % 100) / 10);
    set_position(digits, 5, day_of_year % 10);
    set_position(digits, 6, time.hour / 10);
    set_position(digits, 7, time.hour % 10);
    set_position(digits, 8, time.minute / 10);
    set_position(digits, 9, time.minute % 10);
    set_position(digits, 10, time.second / 10);
    set_position(digits, 11, time.second % 10);
    set_position(digits, 34, 1);
    const int grid_code = frequency_step == medium_frequency_step ? medium_step_grid_code
                          : frequency_step == fine_frequency_step ? fine_step_grid_code
                                                                  : coarse_step_grid_code;
    set_position(digits, grid_code_position, grid_code);
    if (fof2 < no_critical_frequency) {
        const std::int32_t upper = truncate_to_int32(std::trunc(double(fof2)) + 1.0);
        set_position(digits, 36, upper / 10);
        set_position(digits, 37, upper % 10);
    }
    set_position(digits, 54, 1);
    set_position(digits, 55, 2);

    auto& values = record.scaled_values;
    values.fill(prx_frequency_marker);
    for (const int position : {3, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 24, 26}) {
        set_position(values, position, prx_unfilled_marker);
    }
    const auto first_frequency = [](const LayerTrace& trace) {
        return trace.point_count > 0 ? trace.points.front().frequency : 0.0f;
    };
    for (const Layer layer : {Layer::f2, Layer::f1, Layer::e}) {
        const LayerTrace& trace = layer_trace(ionogram, layer);
        if (holds_critical_frequency(layer, ionogram)) {
            set_position(values, layer_facts(layer).critical_frequency_value, trace.critical_frequency);
        }
        if (holds_first_frequency(layer, ionogram)) {
            set_position(values, layer_facts(layer).first_frequency_value, first_frequency(trace));
        }
    }
    set_position(values, predicted_foe_position, predictions.predicted_foe);
    set_position(values, predicted_fof1_position, predictions.predicted_fof1);

    resample_counted_layer(record, Layer::f2, ionogram, frequency_step, f2_count);
    resample_counted_layer(record, Layer::f1, ionogram, frequency_step, f1_count);
    resample_counted_layer(record, Layer::e, ionogram, frequency_step, e_count);
}

}  // namespace tracekit
