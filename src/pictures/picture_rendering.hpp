// PDF and PNG pictures, rendered from the SVG of a picture by librsvg and cairo.
//
// The rendering is a library of its own (picture_rendering.cpp), built only
// where the headers of librsvg and cairo are found; elsewhere
// picture_rendering_unavailable.cpp stands in for it, and tracekit writes SVG
// only. tracekit is not linked with either library: they are loaded when a
// PDF or PNG picture is first asked for, so that every other run starts with
// the standard library alone.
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

// The shared libraries that PDF and PNG pictures are rendered with, by the
// names they are loaded by (sonames).
struct RenderingLibraries {
    const char* rsvg;     // the rsvg_handle_* functions
    const char* cairo;    // the cairo_* functions
    const char* gobject;  // g_object_unref
    const char* glib;     // g_error_free
};

// Debian's: the package librsvg2-2 and those it depends on.
inline constexpr RenderingLibraries installed_rendering_libraries{"librsvg-2.so.2", "libcairo.so.2",
                                                                  "libgobject-2.0.so.0", "libglib-2.0.so.0"};

// The Debian package that brings installed_rendering_libraries.
inline constexpr const char* rendering_package = "librsvg2-2";

// Why pictures of a format (PDF or PNG) cannot be rendered with `libraries`:
// empty when each of them loads and has every function that the rendering
// calls; else what could not be loaded, in the dynamic loader's words, and
// which package to install. A tracekit built without the headers of librsvg
// and cairo refuses as rendering_refusal does, whatever the libraries.
// The libraries loaded stay loaded until the process ends.
std::string rendering_refusal_with(const RenderingLibraries& libraries, PictureFormat format);

// Why this tracekit cannot render pictures of a format (PDF or PNG): empty
// when it can; else, when built without librsvg and cairo, that it writes SVG
// only and how to build one that writes PDF and PNG, or when
// installed_rendering_libraries cannot be loaded, what is missing and what to
// install (see rendering_refusal_with). They are loaded once per process, at
// the first call of this or of render_picture.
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
