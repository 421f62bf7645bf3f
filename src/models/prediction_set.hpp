// The model predictions of one ionogram.
#pragma once

namespace tracekit {

// Marker of predicted_fof1 when no F1 layer is predicted.
constexpr float no_predicted_fof1 = 999.9f;

struct PredictionSet {
    float predicted_foe = 0.0f;                 // MHz, rounded to 0.001
    float predicted_fof1 = no_predicted_fof1;  // MHz, rounded to 0.001, or 999.9
    float predicted_fof2 = 0.0f;                // MHz, rounded to 0.001; 0.0 until the first foF2 prediction
    int coefficient_status = 0;                 // last coefficient-file open: 0 opened, else failed
};

}  // namespace tracekit
