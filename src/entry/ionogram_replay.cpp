// The replay of a whole typed ionogram through the entry rules, and the lines
// of an entered ionogram.
#include "entry/ionogram_replay.hpp"

#include <cstddef>
#include <sstream>

#include "checks/grid_snapping.hpp"
#include "entry/ionogram_check.hpp"
#include "entry/layer_rules.hpp"
#include "entry/time_rules.hpp"
#include "formats/trace_file.hpp"

namespace tracekit {

namespace {

// A replay stopped at a refused value.
ReplayResult refused_at(ReplayStage stage, Layer layer, int point_number, std::string message,
                        TracePoint value = {}) {
    // `lines` stays empty and `conversion_note` unset, so a caller must look at `refusal` before
    // using either.
    ReplayResult result;
    result.refusal = ReplayRefusal{stage, layer, point_number, std::move(message), value};
    return result;
}

// Offers one typed layer's values. Returns the refusal, or none once the
// layer is entered.
std::optional<ReplayResult> replay_layer(Layer layer, const TypedLayer& typed, RunRecords& records) {
    // This comes before the points because it empties the layer's trace and stores the critical
    // frequency that accept_point compares each point with.
    const CriticalFrequencyStep critical =
        accept_critical_frequency(layer, typed.critical_frequency, records.ionogram, records.predictions,
                                  records.frequency_step, records.height_step);
    if (critical.refusal) {
        return refused_at(ReplayStage::critical_frequency, layer, 0, critical.refusal->message, {critical.value, 0.0f});
    }
    // A layer given as 99.0 counts as ended from the start, so its first point is refused here;
    // accept_point would throw std::logic_error for it.
    bool ended = critical.value == no_critical_frequency;
    for (std::size_t k = 0; k < typed.points.size(); ++k) {
        const int number = static_cast<int>(k) + 1;
        if (ended) return refused_at(ReplayStage::point, layer, number, point_after_end_message, typed.points[k]);
        const PointStep step =
            accept_point(layer, typed.points[k], records.ionogram, records.frequency_step, records.height_step);
        if (step.refusal) return refused_at(ReplayStage::point, layer, number, step.refusal->message, step.point);
        // With foE 3.0 and E points 2.5, 3.0 and 3.2 that snapping leaves alone, the second ends
        // the trace and the third is refused as number 3.
        ended = step.end != TraceEnd::open;
    }
    // Running out of points while the trace is still open is accepted too.
    return std::nullopt;
}

}  // namespace

void write_ionogram_lines(std::ostream& out, const IonogramRecord& ionogram) {
    write_time_line(out, ionogram.time);
    for (const Layer layer : layers_upward) {
        const LayerTrace& trace = layer_trace(ionogram, layer);
        write_critical_frequency_line(out, trace.critical_frequency);
        for (int k = 0; k < trace.point_count; ++k) {
            write_trace_point_line(out, trace.points[static_cast<std::size_t>(k)]);
        }
        write_end_line(out);
    }
}

ReplayResult replay_ionogram(const TypedIonogram& typed, RunRecords& records) {
    // The rules of F1 and F2 read the layers below, so values of an earlier ionogram must not
    // remain.
    records.ionogram = IonogramRecord{};
    const Refusal time_refusal = refuse_observation_time(typed.time);
    if (time_refusal) return refused_at(ReplayStage::time, Layer::e, 0, time_refusal->message);
    records.ionogram.time = typed.time;
    // The predictions must be ready before the layers: foF1 and foF2 are held against the
    // predicted foE when the E layer is 99.0.
    predict_for_observation_time(records.station, typed.time, records.coefficients, records.predictions);
    // Both steps start unset for each ionogram and are then shared by its three layers.
    records.frequency_step = unset_grid_step;
    records.height_step = unset_grid_step;
    for (const Layer layer : layers_upward) {
        std::optional<ReplayResult> refused =
            replay_layer(layer, typed.layers[static_cast<std::size_t>(layer)], records);
        if (refused) return *refused;
    }
    ReplayResult result;
    std::ostringstream lines;
    write_ionogram_lines(lines, records.ionogram);
    result.lines = lines.str();
    // The check reads the very text that is returned. Its note does not turn the result into a
    // refusal.
    result.conversion_note = check_entered_ionogram(result.lines, records.station, records.coefficients);
    return result;
}

}  // namespace tracekit
