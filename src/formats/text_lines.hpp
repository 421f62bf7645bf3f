// Bounded line reading: one line at a time, for the console and every file read.
//
// Real lines are under 100 characters; a line without an end (a device such
// as /dev/zero, a file of one endless line) would otherwise be held whole, so
// a reader never keeps more than the bound, whatever the input.
#pragma once

#include <cstddef>
#include <istream>
#include <string>

namespace tracekit {

// The longest line any reader takes, in characters without the line ending.
constexpr std::size_t longest_line_length = 1048576;

enum class LineRead { ok, end_of_input, too_long };

// Reads the next line of `in`.
//
//   in    the open text; the line is taken up to and including its LF
//   line  out  the line without its ending: LF, or CR LF (only a CR directly
//              before the LF belongs to the ending; one at the very end of
//              the input is taken for a cut CR LF)
//
// Returns ok; end_of_input when the input ends before any character, or when
// the stream itself fails (then in.bad() is true, or the stream's exception
// passes when its mask asks for it); too_long when the line holds more than
// longest_line_length characters, `in` then stands inside that line and
// `line` holds no more than longest_line_length + 1 of them.
LineRead read_text_line(std::istream& in, std::string& line);

// The report of a line that is too long: "line N of WHAT is longer than
// 1048576 characters".
std::string too_long_line_report(int line_number, const std::string& what);

}  // namespace tracekit
