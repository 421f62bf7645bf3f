// PDF and PNG pictures, rendered from the SVG of a picture by librsvg and cairo.
//
// The rendering is a library of its own (picture_rendering.cpp), built only
// where librsvg and cairo are found; elsewhere picture_rendering_unavailable.cpp
// stands in for it, and tracekit writes SVG only. Nothing else in tracekit
// needs either library.
#pragma once

#include <stdexcept>
#include <string>

#include "pictures/picture_format.hpp"

namespace tracekit {

// A picture that could not be rendered; what() says why, in librsvg's or
// cairo's words.
class PictureRenderError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Why this tracekit cannot render pictures of a format (PDF or PNG): empty
// when it can, as when built with librsvg and cairo; else that it writes SVG
// only, and how to build one that writes PDF and PNG.
std::string rendering_refusal(PictureFormat format);

// Renders an SVG picture whole into memory.
//
//   svg     the picture as one SVG document (UTF-8), with its width and
//           height in pixels
//   format  PictureFormat::pdf: one page of the picture's size at 96 pixels
//           per inch, in points (a pixel is 0.75 pt), its text and lines kept
//           as vectors; PictureFormat::png: an image of the picture's width
//           and height in pixels, each rounded up to a whole pixel
//
// Returns the file's bytes. Throws PictureRenderError when the SVG cannot be
// read or has no size, when cairo fails, or when the format is SVG or this
// tracekit cannot render it (see rendering_refusal).
std::string render_picture(const std::string& svg, PictureFormat format);

}  // namespace tracekit
