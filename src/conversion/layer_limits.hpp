// The limits of a layer's critical frequency and points, shared by entry and conversion.
#pragma once

namespace tracekit {

// foE below this cannot be scaled, MHz.
constexpr float lowest_foe = 0.3f;

// foE lies at most at this, and foF1 below fof1_limit, where OPTION 0 takes
// them and where a PRX record read back is checked; MHz.
constexpr float highest_foe = 6.0f;
constexpr float fof1_limit = 10.0f;

// A layer must lie more than this above the layers below it, MHz. Two
// frequencies less than this apart count as equal where a point meets foE: a
// snapped frequency can lie one unit in the last place above the rounded (not
// snapped) foE of the same decimal.
constexpr float frequency_margin = 0.0001f;

}  // namespace tracekit
