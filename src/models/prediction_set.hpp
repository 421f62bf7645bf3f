// The model predictions of one ionogram.
#pragma once

#include <optional>

namespace tracekit {

// Marker of predicted_fof1 when no F1 layer is predicted.
constexpr float no_predicted_fof1 = 999.9f;

struct PredictionSet {
    float predicted_foe = 0.0f;                 // MHz, rounded to 0.001
    float predicted_fof1 = no_predicted_fof1;  // MHz, rounded to 0.001, or 999.9
    // foF2 of this prediction, MHz rounded to 0.001; none when the map of the
    // ionogram's month was found nowhere, or when foF2 was not asked for.
    std::optional<float> predicted_fof2;
    // True when the map of the ionogram's month was found (and read whole).
    bool fof2_map_found = false;
    // The foF2 of the run's latest prediction whose month had its map, kept
    // while later months have none: what the dialogue shows for reference.
    // 0.0 until the first.
    float kept_fof2 = 0.0f;
};

}  // namespace tracekit
