// PDF and PNG pictures, rendered from the SVG of a picture by librsvg and cairo.
#include "pictures/picture_rendering.hpp"

#include <cairo-pdf.h>
#include <cairo.h>
#include <librsvg/rsvg.h>

#include <cmath>
#include <memory>
#include <string>

namespace tracekit {

namespace {

// A PDF point is 1/72 inch and the picture's pixel 1/96 inch, as in CSS.
constexpr double pixels_per_inch = 96.0;
constexpr double points_per_inch = 72.0;
// The largest side of an image that cairo makes.
constexpr double largest_image_side = 32767.0;  // pixels

// Owners of librsvg's, GLib's and cairo's objects, each freed by its own call.
struct HandleRelease {
    void operator()(RsvgHandle* handle) const { g_object_unref(handle); }
};
struct ErrorRelease {
    void operator()(GError* error) const { g_error_free(error); }
};
struct SurfaceRelease {
    void operator()(cairo_surface_t* surface) const { cairo_surface_destroy(surface); }
};
struct ContextRelease {
    void operator()(cairo_t* context) const { cairo_destroy(context); }
};
using Handle = std::unique_ptr<RsvgHandle, HandleRelease>;
using Error = std::unique_ptr<GError, ErrorRelease>;
using Surface = std::unique_ptr<cairo_surface_t, SurfaceRelease>;
using Context = std::unique_ptr<cairo_t, ContextRelease>;

// Throws PictureRenderError with what librsvg said, after `what`; frees the error.
[[noreturn]] void throw_render_error(const std::string& what, GError* raw_error) {
    const Error error(raw_error);
    throw PictureRenderError(what + ": " + (error && error->message ? error->message : "no reason given"));
}

// Throws PictureRenderError with cairo's reason when `status` is a failure.
void check_cairo(cairo_status_t status, const std::string& what) {
    if (status != CAIRO_STATUS_SUCCESS) throw PictureRenderError(what + ": " + cairo_status_to_string(status));
}

// cairo's stream writer: appends each piece to the std::string behind `closure`.
cairo_status_t append_bytes(void* closure, const unsigned char* data, unsigned int length) {
    try {
        static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
    } catch (...) {
        return CAIRO_STATUS_WRITE_ERROR;  // out of memory; no exception crosses cairo
    }
    return CAIRO_STATUS_SUCCESS;
}

// Reads the SVG document. Throws PictureRenderError when librsvg cannot.
Handle read_svg(const std::string& svg) {
    GError* error = nullptr;
    Handle handle(rsvg_handle_new_from_data(reinterpret_cast<const guint8*>(svg.data()), svg.size(), &error));
    if (!handle) throw_render_error("the SVG picture cannot be read", error);
    if (error != nullptr) g_error_free(error);
    rsvg_handle_set_dpi(handle.get(), pixels_per_inch);
    return handle;
}

// The picture's width and height in pixels. Throws PictureRenderError when
// the SVG gives none.
void picture_size(RsvgHandle* handle, double& width, double& height) {
    if (!rsvg_handle_get_intrinsic_size_in_pixels(handle, &width, &height) || !(width > 0.0) || !(height > 0.0)) {
        throw PictureRenderError("the SVG picture has no width and height in pixels");
    }
}

// Draws the whole document on `context`, scaled to fill width x height of
// its user space.
void draw_svg(RsvgHandle* handle, cairo_t* context, double width, double height) {
    const RsvgRectangle viewport{0.0, 0.0, width, height};
    GError* error = nullptr;
    if (!rsvg_handle_render_document(handle, context, &viewport, &error)) {
        throw_render_error("the SVG picture cannot be rendered", error);
    }
    if (error != nullptr) g_error_free(error);
    check_cairo(cairo_status(context), "the picture cannot be drawn");
}

// The picture as one PDF page of its size in points.
std::string render_pdf(RsvgHandle* handle, double width, double height) {
    const double scale = points_per_inch / pixels_per_inch;
    std::string bytes;
    const Surface surface(cairo_pdf_surface_create_for_stream(append_bytes, &bytes, width * scale, height * scale));
    check_cairo(cairo_surface_status(surface.get()), "the PDF page cannot be made");
    {
        const Context context(cairo_create(surface.get()));
        draw_svg(handle, context.get(), width * scale, height * scale);
    }
    // Finishing writes the document's last bytes.
    cairo_surface_finish(surface.get());
    check_cairo(cairo_surface_status(surface.get()), "the PDF file cannot be made");
    return bytes;
}

// The picture as a PNG image of its size in whole pixels.
std::string render_png(RsvgHandle* handle, double width, double height) {
    if (std::ceil(width) > largest_image_side || std::ceil(height) > largest_image_side) {
        throw PictureRenderError("the picture of " + std::to_string(std::lround(width)) + " x " +
                                 std::to_string(std::lround(height)) + " pixels is too large for a PNG image (at most " +
                                 std::to_string(std::lround(largest_image_side)) + " pixels a side)");
    }
    const Surface surface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, static_cast<int>(std::ceil(width)),
                                                     static_cast<int>(std::ceil(height))));
    check_cairo(cairo_surface_status(surface.get()), "the PNG image cannot be made");
    {
        const Context context(cairo_create(surface.get()));
        draw_svg(handle, context.get(), width, height);
    }
    cairo_surface_flush(surface.get());
    std::string bytes;
    check_cairo(cairo_surface_write_to_png_stream(surface.get(), append_bytes, &bytes), "the PNG file cannot be made");
    return bytes;
}

}  // namespace

// Under AddressSanitizer's leak check: fontconfig, which librsvg reaches
// through pango for the picture's text, keeps its configuration and the fonts
// it matched for the whole run, where the check cannot see them referenced.
// They are fontconfig's, not leaks of this program, and only they are let
// pass: every object that the rendering makes is freed, and checked.
#if defined(__SANITIZE_ADDRESS__)
#define TRACEKIT_LEAKS_CHECKED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TRACEKIT_LEAKS_CHECKED 1
#endif
#endif
#ifdef TRACEKIT_LEAKS_CHECKED
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }
// Without the table of the leaks let pass, which would follow every run's
// standard error.
extern "C" const char* __lsan_default_options() { return "print_suppressions=0"; }
#endif

std::string rendering_refusal(PictureFormat) { return {}; }

std::string render_picture(const std::string& svg, PictureFormat format) {
    if (format == PictureFormat::svg) throw PictureRenderError("an SVG picture is written as drawn, not rendered");
    const Handle handle = read_svg(svg);
    double width = 0.0;
    double height = 0.0;
    picture_size(handle.get(), width, height);
    return format == PictureFormat::pdf ? render_pdf(handle.get(), width, height)
                                        : render_png(handle.get(), width, height);
}

}  // namespace tracekit
