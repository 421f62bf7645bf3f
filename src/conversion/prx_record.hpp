// Construction of one PRX record from a checked ionogram.
//
// Each layer's trace is resampled onto a regular frequency grid: for every grid
// frequency from the bottom of the layer to its critical frequency the record
// holds the whole-kilometre height scaled there, or missing_height.
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

#include "formats/number_layout.hpp"
#include "formats/prx_groups.hpp"
#include "formats/prx_writer.hpp"
#include "formats/trace_records.hpp"
#include "models/prediction_set.hpp"

namespace tracekit {

constexpr float prx_frequency_marker = 999.9f;   // frequency position without a value
constexpr float prx_unfilled_marker = 9999.0f;   // other position, never filled here
constexpr std::int32_t missing_height = 999;     // grid frequency without a trace point, km
constexpr float matching_tolerance = 0.0005f;    // MHz

// Positions (from 1) of the predictions among the scaled values (group 4);
// each layer's critical and lowest frequencies stand where its layer facts say.
constexpr int predicted_foe_position = 28;
constexpr int predicted_fof1_position = 31;

// Time digits (group 3): positions 1 to 11 hold the year (two digits), the day
// of the year (three), the hour, the minute and the second (two each).
constexpr int date_time_digit_count = 11;
constexpr int grid_code_position = 35;

// The grid codes of the 0.05 and the 0.025 MHz frequency steps; every other
// step, normally 0.1 MHz, has code 1.
constexpr int coarse_step_grid_code = 1;
constexpr int medium_step_grid_code = 2;
constexpr int fine_step_grid_code = 3;

// Prepares the parts of the record that stay the same for a whole trace data file.
//
//   record   out  all 80 counts 0, then count 1 = 5; station_values = gyrofrequency
//                 (MHz), dip angle (deg), latitude (deg N), longitude (deg E),
//                 sunspot number; station_line = station_name, padded with blanks
//                 or cut to 120 characters
//   station  in   the constants of the file's first two lines
void init_prx_record(PrxRecord& record, const StationConstants& station);

// Number of grid frequencies m of one layer, exactly as resample_layer counts
// them, so that the conversion can refuse an ionogram whose grid does not fit
// the layer's grid capacity before building its record.
//
//   layer           the layer to count
//   ionogram        in  critical frequencies (MHz, 99.0 = not observed) and traces
//   frequency_step  in  the ionogram's grid step s, MHz
//
// Returns 0 for a layer without points; otherwise m, which may be zero or
// negative. A count beyond the int range (a huge critical frequency, or a step
// that is not positive and finite) is returned as the nearest int limit, and a
// count that is no number at all as the largest int, so that it never fits.
// Throws std::logic_error when the layer's point_count lies outside its points.
int grid_frequency_count(Layer layer, const IonogramRecord& ionogram, float frequency_step);

// True when the layer's m (grid_frequency_count) fits the grid capacity of
// its record groups, layer_facts(layer).grid_capacity.
bool grid_fits(Layer layer, const IonogramRecord& ionogram, float frequency_step);
// What the record holds of a layer in its scaled values (group 4): its
// critical frequency when that is below 99.0; the frequency of its first
// point (0.0 without points) for E when foE is held, for F1 when foF1 is held,
// for F2 when foF2 is held but foF1 is not.
//
//   layer     the layer asked about
//   ionogram  in  the critical frequencies read so far (MHz, 99.0 = not observed)
bool holds_critical_frequency(Layer layer, const IonogramRecord& ionogram);
bool holds_first_frequency(Layer layer, const IonogramRecord& ionogram);

// Whether a value shows in its field of the record rather than as asterisks.
//
// scaled_value_fits_record: a value of group 4, MHz (F8.3: -999.999 to
// 9999.999 once rounded). height_fits_record: a trace point's height, km, as
// the layer's heights group stores it, truncated to whole km (I3: -99 to
// 999). station_values_fit_record: the five station values of group 1 (F7.3:
// -99.999 to 999.999). predictions_fit_record: the predicted foE and foF1 of
// group 4. station_line_fits_record: the station name as group 2 holds it;
// a carriage return in it ends the line for the archive's reader, which then
// reads every later line of the record out of place.
bool scaled_value_fits_record(float value);
inline bool height_fits_record(Layer layer, float virtual_height);
bool station_values_fit_record(const StationConstants& station);
bool station_line_fits_record(const std::string& station_name);
bool predictions_fit_record(const PredictionSet& predictions);

// True when the layer's two counts and every one of its grid frequencies
// (F6.3: -9.999 to 99.999) show in their fields, the grid built exactly as
// resample_layer builds it. A grid that grid_fits refuses is not looked at:
// the record has no room for it anyway.
//
//   layer           the layer to check
//   ionogram        in  critical frequencies (MHz) and traces
//   frequency_step  in  the ionogram's grid step, MHz
bool grid_fits_record(Layer layer, const IonogramRecord& ionogram, float frequency_step);

// Resamples one layer's trace onto its frequency grid and sets its two counts
// (7 and 11 for F2, 12 and 16 for F1, 17 and 21 for E) to m.
//
//   record          out  the layer's counts, heights (km, trunc of the point's
//                        height, missing_height where no point lies) and grid
//                        frequencies (MHz); only the first m entries are written
//   layer           the layer to resample
//   ionogram        in   critical frequencies and snapped traces
//   frequency_step  in   the ionogram's grid step s, MHz
//
// The F2 grid starts one step above foF1, else above foE, else at the first F2
// point; the F1 grid one step above foE, else at the first F1 point; the E grid
// at the first E point. Points are matched in order, each within 0.0005 MHz of a
// grid frequency; a point that matches none blocks all later points of the
// layer. Throws std::logic_error when the grid does not fit (grid_fits).
void resample_layer(PrxRecord& record, Layer layer, const IonogramRecord& ionogram,
                    float frequency_step);

// Fills everything of the record that init_prx_record does not: counts 2 to 4,
// the time digits, the scaled values and the three resampled traces.
//
//   record          in/out  prepared by init_prx_record
//   ionogram        in      the checked ionogram; hour, minute, second as read
//   full_year       in      four-digit year
//   day_of_year     in      1 to 366
//   frequency_step  in      the ionogram's grid step, MHz (0.1, 0.05, 0.025 or 99.0)
//   predictions     in      predicted foE and foF1 (MHz; foF1 999.9 = none)
//
// The caller has made sure that every layer's grid fits its capacity
// (grid_fits); if one does not, std::logic_error is thrown before the record
// is touched.
void build_prx_record(PrxRecord& record, const IonogramRecord& ionogram, std::int16_t full_year,
                      std::int16_t day_of_year, float frequency_step,
                      const PredictionSet& predictions);

// A double truncated toward zero into 32 bits; beyond the range it saturates,
// NaN gives 0.
inline std::int32_t truncate_to_int32(double value) {
    if (std::isnan(value)) return 0;
    if (value >= 2147483647.0) return std::numeric_limits<std::int32_t>::max();
    if (value <= -2147483648.0) return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(value);
}

// The whole-kilometre height the record holds for a trace point's height, km:
// truncated toward zero (the conversion truncates; the limits are whole
// numbers, so the saturation is that of the truncated value).
inline std::int32_t record_height(float virtual_height) { return truncate_to_int32(double(virtual_height)); }

static_assert(prx_group_layout(layer_facts(Layer::f2).heights_group).kind == PrxFieldKind::integer &&
              prx_group_layout(layer_facts(Layer::f1).heights_group).kind == PrxFieldKind::integer &&
              prx_group_layout(layer_facts(Layer::e).heights_group).kind == PrxFieldKind::integer);

// Inline, as the reading of a trace asks it of every point.
inline bool height_fits_record(Layer layer, float virtual_height) {
    // The heights groups are groups of integers: the field's width decides, as
    // prx_field_holds_integer decides it.
    return integer_fits(record_height(virtual_height), prx_group_layout(layer_facts(layer).heights_group).width);
}

}  // namespace tracekit
