// Comparison of model results at the digits a table shows.
#pragma once

#include <string>

#include "formats/number_layout.hpp"

namespace tracekit {

// Writes value with the given decimals, as a table shows it.
inline std::string shown(float value, int decimals) { return format_fixed(value, 14, decimals); }

}  // namespace tracekit
