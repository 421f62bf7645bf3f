// PDF and PNG pictures in a tracekit built without librsvg and cairo: refused, saying how to have them.
#include "pictures/picture_rendering.hpp"

namespace tracekit {

std::string rendering_refusal(PictureFormat format) {
    return std::string("this tracekit writes pictures as SVG only and cannot write ") + picture_format_name(format) +
           ": install the Debian package librsvg2-dev and build tracekit again to write PDF and PNG";
}

std::string rendering_refusal_with(const RenderingLibraries&, PictureFormat format) {
    return rendering_refusal(format);
}

std::string render_picture(const std::string&, PictureFormat format) {
    throw PictureRenderError(rendering_refusal(format));
}

}  // namespace tracekit
