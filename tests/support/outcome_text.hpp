// A conversion's outcome as text, for the messages and comparisons of the tests.
#pragma once

#include <string>

#include "conversion/trace_conversion.hpp"

namespace tracekit::testing {

// The fatal message as stored, or empty when the conversion reached the end of the data.
inline std::string fault_message(const ConversionOutcome& outcome) {
    return outcome.fault ? outcome.fault->message : std::string();
}

// The record naming the line at fault (trace_file_line_record), or empty.
inline std::string fault_line_record(const ConversionOutcome& outcome) {
    return outcome.fault ? trace_file_line_record(*outcome.fault) : std::string();
}

}  // namespace tracekit::testing
