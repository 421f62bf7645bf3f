// The rules of a layer's critical frequency and trace points: what is stored
// of a typed value (snapped, or rounded to 0.001), whether it is refused and
// with which message, and when a trace ends.
//
// A front end offers the values of one ionogram in the dialogue's order (foE,
// the E points, foF1, the F1 points, foF2, the F2 points) to
// accept_critical_frequency and accept_point, with the ionogram's grid steps
// set to unset_grid_step at its start; each accepted value is stored in the
// ionogram, so the rules of every later value see it.
#pragma once

#include "entry/refusal.hpp"
#include "formats/trace_records.hpp"
#include "models/prediction_set.hpp"

namespace tracekit {

// Shown when a trace has taken as many points as its layer holds; it ends there.
constexpr const char* trace_full_note = " NOTE: No more points fit into this trace; it ends here.";

// Snaps a typed point onto the grid and rounds to 0.001 what the snapping
// leaves alone (a frequency not above 0 and its height, or a height not above
// 0), so that every rule sees the value that the file will hold and that
// OPTION 1 reads back. Snapped values stay as they are.
//
//   point           in/out  MHz and km, as typed
//   frequency_step  in/out  the ionogram's grid steps, lowered by the snapping
//   height_step     in/out
void snap_or_round_trace_point(TracePoint& point, float& frequency_step, float& height_step);

// The layer's own rules of a critical frequency, in their order: foE above 0.3
// and at most 6.0; foF1 and foF2 more than 0.0001 above foE (above foEp when
// foE is 99.0); foF1 below 10.0; foF2 above foF1 when foF1 is observed.
//
//   value        in  MHz: foE as typed, foF1 and foF2 snapped; never 99.0
//   ionogram     in  the critical frequencies of the layers below
//   predictions  in  predicted_foe (foEp), MHz
Refusal refuse_critical_frequency(Layer layer, float value, const IonogramRecord& ionogram,
                                  const PredictionSet& predictions);

// What became of a typed critical frequency.
struct CriticalFrequencyStep {
    float value = no_critical_frequency;  // MHz as stored: 99.0, foE rounded to 0.001,
                                          // foF1/foF2 snapped; meaningful only when accepted
    Refusal refusal;                      // set when refused
};

// Takes a typed critical frequency: foF1 and foF2 are snapped first (with a
// height of 0); 99.0 is accepted at once (no layer); else the layer's rules,
// then foE is rounded to 0.001 (its range is tested before the rounding),
// then the value must fit its field of the file.
//
//   typed           in      MHz, as typed
//   ionogram        in/out  on acceptance the layer's trace is emptied and
//                           its critical frequency set
//   predictions     in      predicted_foe (foEp), MHz
//   frequency_step  in/out  the ionogram's grid steps; lowered by the
//   height_step     in/out  snapping even when the value is refused
CriticalFrequencyStep accept_critical_frequency(Layer layer, float typed, IonogramRecord& ionogram,
                                                const PredictionSet& predictions, float& frequency_step,
                                                float& height_step);

// Every rule of a snapped point, in its order: the layer's rules (increasing
// frequency, within the layer's critical frequency, more than 0.0001 above
// every observed lower layer's), then the height a PRX record holds (-99 to
// 999 km), then the fit of both values into their fields of the file.
//
//   point     in  MHz and km, as snap_or_round_trace_point leaves it
//   n         in  the point's number, from 1; points 1 to n - 1 are in the trace
//   ionogram  in  the critical frequencies and the layer's points so far
Refusal refuse_point(Layer layer, const TracePoint& point, int n, const IonogramRecord& ionogram);

// True when an accepted point at this frequency (MHz, snapped) ends the
// layer's trace: it is the critical frequency; for E within 0.0001, since foE
// is rounded to 0.001 and not snapped.
bool ends_trace(Layer layer, float frequency, float critical_frequency);

// True when a trace of point_count points has no room for another.
bool trace_full(Layer layer, int point_count);

// Why an accepted point ended its trace, if it did.
enum class TraceEnd { open, at_critical_frequency, full };

// What became of a typed trace point.
struct PointStep {
    TracePoint point;              // MHz and km, snapped or rounded: as echoed and as stored
    Refusal refusal;               // set when refused
    TraceEnd end = TraceEnd::open; // when accepted: whether the trace ends with it
};

// Takes a typed point as point point_count + 1 of a layer whose critical
// frequency is accepted and not 99.0: snapped or rounded, then refuse_point;
// on acceptance it is stored, and the trace ends at the critical frequency
// (ends_trace) or when full (trace_full, shown with trace_full_note).
//
//   typed           in      MHz and km, as typed
//   ionogram        in/out  the layer's trace takes an accepted point
//   frequency_step  in/out  the ionogram's grid steps; lowered by the
//   height_step     in/out  snapping even when the point is refused
//
// Throws std::logic_error when the trace has ended (no layer, or full).
PointStep accept_point(Layer layer, const TracePoint& typed, IonogramRecord& ionogram, float& frequency_step,
                       float& height_step);

}  // namespace tracekit
