// UTF-8 sequences as the text outputs (JSON, SVG, the terminal) take them.
//
// Bytes that form UTF-8 are kept; others are written as each output's escapes.
#pragma once

#include <cstddef>
#include <string_view>

namespace tracekit {

// The length of the UTF-8 sequence of one character starting at text[at],
// whose first byte is 0x80 or above; 0 when the bytes there form none (a
// stray continuation byte, a sequence cut short, an overlong form, a
// surrogate, or a value beyond U+10FFFF).
std::size_t utf8_sequence_length(std::string_view text, std::size_t at);

}  // namespace tracekit
