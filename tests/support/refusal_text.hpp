// An entry rule's refusal as text, for the messages and comparisons of the tests.
#pragma once

#include <string>

#include "entry/refusal.hpp"

namespace tracekit::testing {

// The refusal's message as stored, or empty when the value was accepted.
inline std::string refusal_message(const Refusal& refusal) { return refusal ? refusal->message : std::string(); }

}  // namespace tracekit::testing
