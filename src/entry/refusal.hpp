// How every entry rule answers: the fault of a refused value, or none.
#pragma once

#include <optional>
#include <string>
#include <utility>

#include "formats/data_fault.hpp"

namespace tracekit {

// The fault of a refused value, the same type as a data fault that a reader
// of a file finds: its message as stored (its first character is the
// line-control blank of a console record), and no line, as a typed value has
// none. No value means accepted.
using Refusal = std::optional<DataFault>;

// The refusal of a value with `message`, as stored.
inline Refusal refuse(std::string message) {
    DataFault fault;
    fault.message = std::move(message);
    return fault;
}

// Refuses a value whose text would not keep a blank before it in its field of
// the trace data file, so that OPTION 1 would misread the line.
constexpr const char* unfit_value_message = " ERROR: This value does not fit the trace data file!";

// Refuses an answer that cannot be read as the number(s) asked for; the
// question is then asked again.
constexpr const char* unreadable_answer_message = " ERROR: Your input cannot be read as the number(s) asked for!";

}  // namespace tracekit
