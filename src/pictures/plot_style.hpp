// What the pictures draw each layer in, and how a prediction is drawn.
#pragma once

namespace tracekit {

// Indexed by layer: E, F1, F2.
inline constexpr const char* layer_classes[3] = {"e", "f1", "f2"};
inline constexpr const char* layer_colours[3] = {"#0072b2", "#009e73", "#d55e00"};

// Dashes of a predicted critical frequency.
inline constexpr const char* predicted_dashes = "6 4";

}  // namespace tracekit
