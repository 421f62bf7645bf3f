// How every entry rule answers: the message of a refused value, or none.
#pragma once

#include <optional>
#include <string>

namespace tracekit {

// The message of a refused value, as stored: its first character is the
// line-control blank of a console record. No value means accepted.
using Refusal = std::optional<std::string>;

// Refuses a value whose text would not keep a blank before it in its field of
// the trace data file, so that OPTION 1 would misread the line.
constexpr const char* unfit_value_message = " ERROR: This value does not fit the trace data file!";

// Refuses an answer that cannot be read as the number(s) asked for; the
// question is then asked again.
constexpr const char* unreadable_answer_message = " ERROR: Your input cannot be read as the number(s) asked for!";

}  // namespace tracekit
