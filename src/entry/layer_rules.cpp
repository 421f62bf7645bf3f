// The critical-frequency and trace-point rules of the three layers, with
// their messages, and the ends of a trace.
#include "entry/layer_rules.hpp"

#include <cmath>
#include <cstddef>
#include <stdexcept>
#include <string>

#include "checks/grid_snapping.hpp"
#include "checks/rounding.hpp"
#include "conversion/layer_limits.hpp"
#include "conversion/prx_record.hpp"
#include "formats/trace_file.hpp"

namespace tracekit {

namespace {

constexpr const char* height_message = " ERROR: A PRX record holds virtual heights from -99 to 999 km only!";
constexpr const char* increasing_message = " ERROR: Your specified frequency should be increasing!";

// True when frequency (MHz) lies above reference + frequency_margin, the sum
// formed in double from the single-precision values.
bool above_with_margin(float frequency, float reference) {
    // The comparison is strict, so a frequency exactly at the sum is not above. Forming the sum in
    // double keeps it from being rounded to single precision first.
    return static_cast<double>(frequency) > static_cast<double>(reference) + static_cast<double>(frequency_margin);
}

// True when two frequencies (MHz) lie less than frequency_margin apart.
bool equal_within_margin(float first, float second) {
    return std::fabs(static_cast<double>(first) - static_cast<double>(second)) < static_cast<double>(frequency_margin);
}

// The layer's own rules of a snapped point's frequency (MHz), in their order.
Refusal refuse_point_frequency(Layer layer, float frequency, int n, const IonogramRecord& ionogram) {
    // The order of the tests below decides which message appears when a point breaks several
    // rules. E looks at the increase first, F1 and F2 look at it last.
    const float foe = ionogram.e_layer.critical_frequency;
    const float fof1 = ionogram.f1_layer.critical_frequency;
    const float fof2 = ionogram.f2_layer.critical_frequency;
    const LayerTrace& trace = layer_trace(ionogram, layer);
    // `n` is the new point's number from 1, so its predecessor sits at n - 2: point 3 is compared
    // with points[1]. The first point has none, and an equal frequency counts as not increasing.
    const bool not_increasing = n > 1 && trace.points[static_cast<std::size_t>(n - 2)].frequency >= frequency;
    if (layer == Layer::e) {
        if (not_increasing) return refuse(increasing_message);
        // foE is rounded but not snapped to the grid as the points are, so a point may pass it by
        // up to the margin.
        if (above_with_margin(frequency, foe)) {
            return refuse(" ERROR: Your specified frequency should be no larger than foE!");
        }
        return std::nullopt;
    }
    if (layer == Layer::f1) {
        // 99.0 marks a missing E layer. Compared as a frequency it would refuse every ordinary
        // point, so the test is skipped.
        if (foe != no_critical_frequency && !above_with_margin(frequency, foe)) {
            return refuse(" ERROR: Your specified frequency should be larger than foE!");
        }
        // No margin is needed here, because foF1 went through the same snapping as the points.
        if (frequency > fof1) return refuse(" ERROR: Your specified frequency should be no larger than foF1!");
        if (not_increasing) return refuse(increasing_message);
        return std::nullopt;
    }
    // The two "larger than" messages of F2 are stored with two leading blanks.
    if (foe != no_critical_frequency && !above_with_margin(frequency, foe)) {
        return refuse("  ERROR: Your specified frequency should be larger than foE!");
    }
    if (fof1 != no_critical_frequency && !above_with_margin(frequency, fof1)) {
        return refuse("  ERROR: Your specified frequency should be larger than foF1!");
    }
    if (frequency > fof2) return refuse(" ERROR: Your specified frequency should be no larger than foF2!");
    if (not_increasing) return refuse(increasing_message);
    return std::nullopt;
}

}  // namespace

void snap_or_round_trace_point(TracePoint& point, float& frequency_step, float& height_step) {
    // Both flags are taken before the call below changes the values. A height counts as snapped
    // only when the frequency is positive too: 5.0 with -3.0 rounds just the height, while 0.0
    // with 200.0 rounds both.
    const bool frequency_snapped = point.frequency > 0.0f;
    const bool height_snapped = frequency_snapped && point.virtual_height > 0.0f;
    snap_trace_point(point.frequency, point.virtual_height, frequency_step, height_step);
    if (!frequency_snapped) point.frequency = round_to_thousandth(point.frequency);
    if (!height_snapped) point.virtual_height = round_to_thousandth(point.virtual_height);
}

// The layers must be entered upward, since foF1 is judged by the stored foE, and foF2 by the
// stored foE and foF1. A value of 99.0 does not belong here; accept_critical_frequency passes it
// by.
Refusal refuse_critical_frequency(Layer layer, float value, const IonogramRecord& ionogram,
                                  const PredictionSet& predictions) {
    const float foe = ionogram.e_layer.critical_frequency;
    const float fof1 = ionogram.f1_layer.critical_frequency;
    const float foep = predictions.predicted_foe;
    if (layer == Layer::e) {
        // The lower bound itself is refused, the upper bound is accepted.
        if (value <= lowest_foe || value > highest_foe) return refuse(" ERROR: Your specified foE is not reasonable!");
        return std::nullopt;
    }
    if (layer == Layer::f1) {
        if (foe != no_critical_frequency && !above_with_margin(value, foe)) {
            return refuse(" ERROR: Your specified foF1 should be larger than foE!");
        }
        // Without an E layer the predicted foE takes the place of the entered one, with the same
        // margin.
        if (foe == no_critical_frequency && !above_with_margin(value, foep)) {
            return refuse(" ERROR: Your specified foF1 should be larger than foEp!");
        }
        if (value >= fof1_limit) return refuse(" ERROR: Your specified foF1 is too large!");
        return std::nullopt;
    }
    if (foe != no_critical_frequency && !above_with_margin(value, foe)) {
        return refuse(" ERROR: Your specified foF2 should be larger than foE!");
    }
    if (foe == no_critical_frequency && !above_with_margin(value, foep)) {
        return refuse(" ERROR: Your specified foF2 should be larger than foEp!");
    }
    // Any value above foF1 is enough, without a margin; an equal one is refused.
    if (fof1 != no_critical_frequency && value <= fof1) {
        return refuse(" ERROR: Your specified foF2 should be larger than foF1!");
    }
    return std::nullopt;
}

CriticalFrequencyStep accept_critical_frequency(Layer layer, float typed, IonogramRecord& ionogram,
                                                const PredictionSet& predictions, float& frequency_step,
                                                float& height_step) {
    CriticalFrequencyStep step;
    step.value = typed;
    if (layer != Layer::e) {
        // The height of 0 fails the test for a positive height, so only the frequency can be
        // snapped. The height is then dropped.
        TracePoint no_point{typed, 0.0f};
        snap_or_round_trace_point(no_point, frequency_step, height_step);
        step.value = no_point.frequency;
    }
    // 99.0 skips the rules and the field check and is stored as the mark of a missing layer.
    if (step.value != no_critical_frequency) {
        step.refusal = refuse_critical_frequency(layer, step.value, ionogram, predictions);
        if (step.refusal) return step;
        // foE is rounded only once its range is known to be right.
        if (layer == Layer::e) step.value = round_to_thousandth(step.value);
        // The field check comes after snapping or rounding, so it judges the value that is stored.
        if (!fits_real_field(step.value)) {
            step.refusal = refuse(unfit_value_message);
            return step;
        }
    }
    LayerTrace& trace = layer_trace(ionogram, layer);
    // The old trace is replaced only after acceptance; a refused value leaves it whole. Accepting
    // a new critical frequency also discards the points entered for the layer before.
    trace = empty_layer_trace(layer);
    trace.critical_frequency = step.value;
    return step;
}

// Expects a point already snapped or rounded, and `n` as the number it would take in its trace,
// from 1. The frequency rules speak first, then the height range, then the field width.
Refusal refuse_point(Layer layer, const TracePoint& point, int n, const IonogramRecord& ionogram) {
    Refusal refusal = refuse_point_frequency(layer, point.frequency, n, ionogram);
    if (refusal) return refusal;
    if (!height_fits_record(layer, point.virtual_height)) return refuse(height_message);
    if (!(fits_real_field(point.frequency) && fits_real_field(point.virtual_height))) {
        return refuse(unfit_value_message);
    }
    return std::nullopt;
}

// foE is off the grid, so a snapped E point may never equal it exactly and the margin decides.
// foF1 and foF2 are snapped like their points, so equality works.
bool ends_trace(Layer layer, float frequency, float critical_frequency) {
    if (layer == Layer::e) return equal_within_margin(frequency, critical_frequency);
    return frequency == critical_frequency;
}

bool trace_full(Layer layer, int point_count) { return point_count >= layer_facts(layer).capacity; }

PointStep accept_point(Layer layer, const TracePoint& typed, IonogramRecord& ionogram, float& frequency_step,
                       float& height_step) {
    LayerTrace& trace = layer_trace(ionogram, layer);
    // Callers have to stop at the end reported in PointStep::end, as replay_layer does with
    // `ended`. A further point would lie beyond the layer's capacity or belong to a missing layer.
    if (trace.critical_frequency == no_critical_frequency || trace_full(layer, trace.point_count)) {
        throw std::logic_error(std::string("a point offered to the ") + layer_facts(layer).name +
                               " trace, which has ended");
    }
    PointStep step;
    step.point = typed;
    snap_or_round_trace_point(step.point, frequency_step, height_step);
    const int n = trace.point_count + 1;
    // The rules see the snapped point, and step.point keeps it even on refusal, so the caller can
    // show what was judged. The trace is still untouched then.
    step.refusal = refuse_point(layer, step.point, n, ionogram);
    if (step.refusal) return step;
    trace.points[static_cast<std::size_t>(n - 1)] = step.point;
    trace.point_count = n;
    // The critical frequency is tested first, so a point that reaches it in the last free place
    // reports at_critical_frequency, not full.
    if (ends_trace(layer, step.point.frequency, trace.critical_frequency)) {
        step.end = TraceEnd::at_critical_frequency;
    } else if (trace_full(layer, n)) {
        step.end = TraceEnd::full;
    }
    return step;
}

}  // namespace tracekit
