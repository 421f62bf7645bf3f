// Writing SVG: numbers, escaped text, and text and line elements.
//
// Numbers and coordinates as SVG takes them, text made safe as XML, and the
// text and line elements of the pictures.
#pragma once

#include <cstddef>
#include <ostream>
#include <string>
#include <string_view>

namespace tracekit {

// A number as SVG writes it: Fw.d without its padding, a 0 before a bare
// point, no point without decimals and no sign on a zero. A value beyond
// single precision shows as asterisks.
std::string svg_number(double value, int decimals);

// A pixel coordinate, to a tenth of a pixel.
std::string svg_pixel(double value);

// Text made safe as XML character data or an attribute value: & < > " '
// become entity references, bytes that do not form UTF-8 are read as
// Latin-1 and written as character references, and control characters other
// than tab become U+FFFD.
std::string escape_xml_text(std::string_view text);

// The text made safe as escape_xml_text does, cut to at most `limit`
// characters shown, the last of them an ellipsis when it was cut.
std::string shortened_xml_text(std::string_view text, std::size_t limit);

// Writes a <text> element at (x, y) in pixels; `attributes` and `text` are
// already XML.
void write_svg_text(std::ostream& out, double x, double y, const std::string& attributes, const std::string& text);

// Writes a <line> element from (x1, y1) to (x2, y2) in pixels; `attributes`
// are already XML.
void write_svg_line(std::ostream& out, const std::string& attributes, double x1, double y1, double x2, double y2);

}  // namespace tracekit
