// The panels of the pictures from ionograms and PRX records.
#include "pictures/plot_content.hpp"

#include <algorithm>

#include "checks/calendar.hpp"
#include "conversion/prx_record.hpp"
#include "conversion/prx_record_content.hpp"

namespace tracekit {

// Two builders fill the same PlotPanel, one from an ionogram and one from a PRX record, and bring
// both sources to the same marks for absent values. predicted_frequency later reads those marks
// back: 0.0 means no prediction for each layer, and no_predicted_fof1 means the same for layer 1
// alone. The layer indexes a three-element array, so it must be 0, 1 or 2, and frequency is
// written even when the result is false.
bool predicted_frequency(const PlotPanel& panel, int layer, float& frequency) {
    const float predicted[3] = {panel.predicted_foe, panel.predicted_fof1, panel.predicted_fof2};
    frequency = predicted[layer];
    if (layer == 1 && frequency == no_predicted_fof1) return false;
    return frequency > 0.0f;
}

PlotPanel make_plot_panel(const IonogramRecord& ionogram, const PredictionSet& predictions) {
    PlotPanel panel;
    panel.time = ionogram.time;
    const CheckedDate date = check_observation_date(ionogram.time.year, ionogram.time.month, ionogram.time.day);
    panel.full_year = date.full_year;
    panel.day_of_year = date.day_of_year;
    for (const Layer layer : layers_upward) {
        const LayerTrace& trace = layer_trace(ionogram, layer);
        PlotLayer& drawn = panel.layers[static_cast<std::size_t>(layer)];
        drawn.critical_frequency = trace.critical_frequency;
        // The negative case is removed before the cast, which would turn -1 into a huge count; the
        // array size then bounds the other end.
        const std::size_t count =
            std::min(static_cast<std::size_t>(std::max(trace.point_count, 0)), trace.points.size());
        drawn.points.assign(trace.points.begin(), trace.points.begin() + static_cast<std::ptrdiff_t>(count));
    }
    panel.predicted_foe = predictions.predicted_foe;
    panel.predicted_fof1 = predictions.predicted_fof1;
    // Without a value the panel holds 0.0, which predicted_frequency reports as none.
    panel.predicted_fof2 = predictions.predicted_fof2.value_or(0.0f);
    return panel;
}

PlotPanel make_prx_plot_panel(const PrxRecord& record, const PredictionSet& predictions) {
    PlotPanel panel;
    const PrxRecordTime time = read_prx_record_time(record);
    panel.time = ObservationTime{time.full_year, time.month, time.day, time.hour, time.minute, time.second};
    panel.full_year = time.full_year;
    panel.day_of_year = time.day_of_year;
    for (const Layer layer : layers_upward) {
        PlotLayer& drawn = panel.layers[static_cast<std::size_t>(layer)];
        const float critical = prx_scaled_value(record, layer_facts(layer).critical_frequency_value);
        // The record's marker is swapped for the one that ionogram panels use, so a panel has a
        // single mark for a layer not observed.
        drawn.critical_frequency = is_prx_frequency_marker(critical) ? no_critical_frequency : critical;
        const PrxLayerValues grid = prx_layer_values(record, layer);
        for (std::size_t k = 0; k < grid.frequencies.size(); ++k) {
            // Skipped grid places leave no gap in points; each point carries its own frequency, so
            // its index is not a grid index.
            if (grid.heights[k] == missing_height) continue;
            drawn.points.push_back(TracePoint{grid.frequencies[k], static_cast<float>(grid.heights[k])});
        }
    }
    const float predicted_foe = prx_scaled_value(record, predicted_foe_position);
    panel.predicted_foe = is_prx_frequency_marker(predicted_foe) ? 0.0f : predicted_foe;
    // Copied with its marker, unlike foE above, because predicted_frequency tests for it.
    panel.predicted_fof1 = prx_scaled_value(record, predicted_fof1_position);
    panel.predicted_fof2 = predictions.predicted_fof2.value_or(0.0f);
    return panel;
}

}  // namespace tracekit
