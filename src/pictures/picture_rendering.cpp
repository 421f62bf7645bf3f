// PDF and PNG pictures, rendered from the SVG of a picture by librsvg and cairo, loaded when first needed.
#include "pictures/picture_rendering.hpp"

#include <dlfcn.h>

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

// The functions of librsvg, cairo and GLib that the rendering calls, looked
// up in the loaded libraries. Each has the type that the library's header
// declares, so that a call through it is checked as a direct call would be;
// naming the functions only inside decltype keeps tracekit unlinked with them.
struct RenderingFunctions {
    decltype(&::rsvg_handle_new_from_data) rsvg_handle_new_from_data = nullptr;
    decltype(&::rsvg_handle_set_dpi) rsvg_handle_set_dpi = nullptr;
    decltype(&::rsvg_handle_get_intrinsic_size_in_pixels) rsvg_handle_get_intrinsic_size_in_pixels = nullptr;
    decltype(&::rsvg_handle_render_document) rsvg_handle_render_document = nullptr;
    decltype(&::cairo_status_to_string) cairo_status_to_string = nullptr;
    decltype(&::cairo_status) cairo_status = nullptr;
    decltype(&::cairo_create) cairo_create = nullptr;
    decltype(&::cairo_destroy) cairo_destroy = nullptr;
    decltype(&::cairo_surface_status) cairo_surface_status = nullptr;
    decltype(&::cairo_surface_finish) cairo_surface_finish = nullptr;
    decltype(&::cairo_surface_flush) cairo_surface_flush = nullptr;
    decltype(&::cairo_surface_destroy) cairo_surface_destroy = nullptr;
    decltype(&::cairo_pdf_surface_create_for_stream) cairo_pdf_surface_create_for_stream = nullptr;
    decltype(&::cairo_image_surface_create) cairo_image_surface_create = nullptr;
    decltype(&::cairo_surface_write_to_png_stream) cairo_surface_write_to_png_stream = nullptr;
    decltype(&::g_object_unref) g_object_unref = nullptr;
    decltype(&::g_error_free) g_error_free = nullptr;
};

// The rendering's libraries once loaded: every function, or why not.
struct LoadedRendering {
    RenderingFunctions functions;
    std::string failure;  // empty when every function was found; else the dynamic loader's words
};

// The dynamic loader's words about its last failure, or `otherwise` when it
// has none.
std::string loader_failure(const std::string& otherwise) {
    const char* said = dlerror();
    return said != nullptr ? std::string(said) : otherwise;
}

// Loads the shared library `soname`, with its dependencies, for good: it is
// never closed, since GLib and fontconfig, which it reaches, keep state for
// the whole process (registered types, font caches) that cannot be unloaded.
//
// Returns the library, or nullptr with `failure` set.
void* open_library(const char* soname, std::string& failure) {
    void* const library = dlopen(soname, RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) failure = loader_failure(std::string(soname) + ": cannot be loaded");
    return library;
}

// Looks up the function `name` in `library` into `function`.
//
// Returns false, with `failure` set, when the library has no such symbol.
template <typename Function>
bool look_up(void* library, const char* name, Function& function, std::string& failure) {
    dlerror();  // forgets an earlier failure, so that the one below is this look-up's
    void* const symbol = dlsym(library, name);
    if (symbol == nullptr) {
        failure = loader_failure(std::string("undefined symbol: ") + name);
        return false;
    }
    function = reinterpret_cast<Function>(symbol);
    return true;
}

// Looks up a function into the member of its own name, so that the name
// looked up and the type it is given (the member's) cannot disagree.
#define TRACEKIT_LOOK_UP(library, function) look_up(library, #function, loaded.functions.function, loaded.failure)

// Loads `libraries` and looks up every function of RenderingFunctions, the
// first failure ending it. Libraries loaded stay loaded (see open_library).
LoadedRendering load_rendering(const RenderingLibraries& libraries) {
    LoadedRendering loaded;
    void* const rsvg = open_library(libraries.rsvg, loaded.failure);
    if (rsvg == nullptr) return loaded;
    void* const cairo = open_library(libraries.cairo, loaded.failure);
    if (cairo == nullptr) return loaded;
    void* const gobject = open_library(libraries.gobject, loaded.failure);
    if (gobject == nullptr) return loaded;
    void* const glib = open_library(libraries.glib, loaded.failure);
    if (glib == nullptr) return loaded;
    const bool found = TRACEKIT_LOOK_UP(rsvg, rsvg_handle_new_from_data) && TRACEKIT_LOOK_UP(rsvg, rsvg_handle_set_dpi) &&
                       TRACEKIT_LOOK_UP(rsvg, rsvg_handle_get_intrinsic_size_in_pixels) &&
                       TRACEKIT_LOOK_UP(rsvg, rsvg_handle_render_document) &&
                       TRACEKIT_LOOK_UP(cairo, cairo_status_to_string) && TRACEKIT_LOOK_UP(cairo, cairo_status) &&
                       TRACEKIT_LOOK_UP(cairo, cairo_create) && TRACEKIT_LOOK_UP(cairo, cairo_destroy) &&
                       TRACEKIT_LOOK_UP(cairo, cairo_surface_status) && TRACEKIT_LOOK_UP(cairo, cairo_surface_finish) &&
                       TRACEKIT_LOOK_UP(cairo, cairo_surface_flush) && TRACEKIT_LOOK_UP(cairo, cairo_surface_destroy) &&
                       TRACEKIT_LOOK_UP(cairo, cairo_pdf_surface_create_for_stream) &&
                       TRACEKIT_LOOK_UP(cairo, cairo_image_surface_create) &&
                       TRACEKIT_LOOK_UP(cairo, cairo_surface_write_to_png_stream) &&
                       TRACEKIT_LOOK_UP(gobject, g_object_unref) && TRACEKIT_LOOK_UP(glib, g_error_free);
    if (!found) loaded.functions = RenderingFunctions{};
    return loaded;
}

#undef TRACEKIT_LOOK_UP

// The installed libraries, loaded at the first call in the process. This
// function-local static is the only state kept outside its callers, and it is
// written once: C++ initialises it exactly once even when threads call this
// together (the others wait), and it is never changed afterwards. Loading
// once matters: a load costs tens of millions of instructions, and the
// libraries cannot be unloaded (see open_library).
const LoadedRendering& installed_rendering() {
    static const LoadedRendering loaded = load_rendering(installed_rendering_libraries);
    return loaded;
}

// What a tracekit says when the rendering's libraries cannot be loaded:
// `failure` is the dynamic loader's words.
std::string load_refusal(const std::string& failure, PictureFormat format) {
    return std::string("this tracekit writes ") + picture_format_name(format) +
           " through librsvg and cairo, which cannot be loaded (" + failure + "): install the Debian package " +
           rendering_package + " to write PDF and PNG";
}

// Owners of librsvg's, GLib's and cairo's objects, each freed by its own call.
struct HandleRelease {
    decltype(&::g_object_unref) release;
    void operator()(RsvgHandle* handle) const { release(handle); }
};
struct ErrorRelease {
    decltype(&::g_error_free) release;
    void operator()(GError* error) const { release(error); }
};
struct SurfaceRelease {
    decltype(&::cairo_surface_destroy) release;
    void operator()(cairo_surface_t* surface) const { release(surface); }
};
struct ContextRelease {
    decltype(&::cairo_destroy) release;
    void operator()(cairo_t* context) const { release(context); }
};
using Handle = std::unique_ptr<RsvgHandle, HandleRelease>;
using Error = std::unique_ptr<GError, ErrorRelease>;
using Surface = std::unique_ptr<cairo_surface_t, SurfaceRelease>;
using Context = std::unique_ptr<cairo_t, ContextRelease>;

// Throws PictureRenderError with what librsvg said, after `what`; frees the error.
[[noreturn]] void throw_render_error(const RenderingFunctions& f, const std::string& what, GError* raw_error) {
    const Error error(raw_error, ErrorRelease{f.g_error_free});
    throw PictureRenderError(what + ": " + (error && error->message ? error->message : "no reason given"));
}

// Throws PictureRenderError with cairo's reason when `status` is a failure.
void check_cairo(const RenderingFunctions& f, cairo_status_t status, const std::string& what) {
    if (status != CAIRO_STATUS_SUCCESS) throw PictureRenderError(what + ": " + f.cairo_status_to_string(status));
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
Handle read_svg(const RenderingFunctions& f, const std::string& svg) {
    GError* error = nullptr;
    Handle handle(f.rsvg_handle_new_from_data(reinterpret_cast<const guint8*>(svg.data()), svg.size(), &error),
                  HandleRelease{f.g_object_unref});
    if (!handle) throw_render_error(f, "the SVG picture cannot be read", error);
    if (error != nullptr) f.g_error_free(error);
    f.rsvg_handle_set_dpi(handle.get(), pixels_per_inch);
    return handle;
}

// The picture's width and height in pixels. Throws PictureRenderError when
// the SVG gives none.
void picture_size(const RenderingFunctions& f, RsvgHandle* handle, double& width, double& height) {
    if (!f.rsvg_handle_get_intrinsic_size_in_pixels(handle, &width, &height) || !(width > 0.0) || !(height > 0.0)) {
        throw PictureRenderError("the SVG picture has no width and height in pixels");
    }
}

// Draws the whole document on `context`, scaled to fill width x height of
// its user space.
void draw_svg(const RenderingFunctions& f, RsvgHandle* handle, cairo_t* context, double width, double height) {
    const RsvgRectangle viewport{0.0, 0.0, width, height};
    GError* error = nullptr;
    if (!f.rsvg_handle_render_document(handle, context, &viewport, &error)) {
        throw_render_error(f, "the SVG picture cannot be rendered", error);
    }
    if (error != nullptr) f.g_error_free(error);
    check_cairo(f, f.cairo_status(context), "the picture cannot be drawn");
}

// The picture as one PDF page of its size in points.
std::string render_pdf(const RenderingFunctions& f, RsvgHandle* handle, double width, double height) {
    const double scale = points_per_inch / pixels_per_inch;
    std::string bytes;
    const Surface surface(f.cairo_pdf_surface_create_for_stream(append_bytes, &bytes, width * scale, height * scale),
                          SurfaceRelease{f.cairo_surface_destroy});
    check_cairo(f, f.cairo_surface_status(surface.get()), "the PDF page cannot be made");
    {
        const Context context(f.cairo_create(surface.get()), ContextRelease{f.cairo_destroy});
        draw_svg(f, handle, context.get(), width * scale, height * scale);
    }
    // Finishing writes the document's last bytes.
    f.cairo_surface_finish(surface.get());
    check_cairo(f, f.cairo_surface_status(surface.get()), "the PDF file cannot be made");
    return bytes;
}

// The picture as a PNG image of its size in whole pixels.
std::string render_png(const RenderingFunctions& f, RsvgHandle* handle, double width, double height) {
    if (std::ceil(width) > largest_image_side || std::ceil(height) > largest_image_side) {
        throw PictureRenderError("the picture of " + std::to_string(std::lround(width)) + " x " +
                                 std::to_string(std::lround(height)) + " pixels is too large for a PNG image (at most " +
                                 std::to_string(std::lround(largest_image_side)) + " pixels a side)");
    }
    const Surface surface(f.cairo_image_surface_create(CAIRO_FORMAT_ARGB32, static_cast<int>(std::ceil(width)),
                                                       static_cast<int>(std::ceil(height))),
                          SurfaceRelease{f.cairo_surface_destroy});
    check_cairo(f, f.cairo_surface_status(surface.get()), "the PNG image cannot be made");
    {
        const Context context(f.cairo_create(surface.get()), ContextRelease{f.cairo_destroy});
        draw_svg(f, handle, context.get(), width, height);
    }
    f.cairo_surface_flush(surface.get());
    std::string bytes;
    check_cairo(f, f.cairo_surface_write_to_png_stream(surface.get(), append_bytes, &bytes),
                "the PNG file cannot be made");
    return bytes;
}

}  // namespace

// Under AddressSanitizer's leak check: fontconfig, which librsvg reaches
// through pango for the picture's text, keeps its configuration and the fonts
// it matched for the whole run, where the check cannot see them referenced.
// They are fontconfig's, not leaks of this program, and only they are let
// pass: every object that the rendering makes is freed, and checked. The
// libraries are loaded at run time and never closed (see open_library), so
// that at the end of the run the check still knows fontconfig by its name.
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

std::string rendering_refusal_with(const RenderingLibraries& libraries, PictureFormat format) {
    const LoadedRendering loaded = load_rendering(libraries);
    return loaded.failure.empty() ? std::string() : load_refusal(loaded.failure, format);
}

std::string rendering_refusal(PictureFormat format) {
    const LoadedRendering& loaded = installed_rendering();
    return loaded.failure.empty() ? std::string() : load_refusal(loaded.failure, format);
}

std::string render_picture(const std::string& svg, PictureFormat format) {
    if (format == PictureFormat::svg) throw PictureRenderError("an SVG picture is written as drawn, not rendered");
    const LoadedRendering& loaded = installed_rendering();
    if (!loaded.failure.empty()) throw PictureRenderError(load_refusal(loaded.failure, format));
    const RenderingFunctions& f = loaded.functions;
    const Handle handle = read_svg(f, svg);
    double width = 0.0;
    double height = 0.0;
    picture_size(f, handle.get(), width, height);
    return format == PictureFormat::pdf ? render_pdf(f, handle.get(), width, height)
                                        : render_png(f, handle.get(), width, height);
}

}  // namespace tracekit
