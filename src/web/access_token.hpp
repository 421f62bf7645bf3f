// The token that gives a client of the scaling service access to its file.
#pragma once

#include <string>
#include <string_view>

namespace tracekit {

// Bytes of randomness in a token: 256 bits, written as 64 hexadecimal digits.
constexpr std::size_t access_token_bytes = 32;

// A new token from the system's random source (getrandom), in lower-case
// hexadecimal. Throws std::runtime_error, with the system's reason, when the
// source gives nothing.
std::string make_access_token();

// True when given equals expected. The time taken depends on the lengths
// only, never on where the texts differ, so that a client cannot find the
// token a digit at a time by timing refusals.
bool same_token(std::string_view given, std::string_view expected);

}  // namespace tracekit
