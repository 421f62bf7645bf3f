// The file format of a picture, told by the extension of its file name.
#pragma once

#include <string>

namespace tracekit {

enum class PictureFormat {
    svg,  // the picture as drawn: SVG text
    pdf,  // one PDF page, rendered from the SVG
    png,  // a PNG image, rendered from the SVG
};

// The format a picture file of this name is written in: PDF for a name that
// ends in ".pdf" and PNG for one that ends in ".png" (in any case), SVG for
// every other name, standard output ("-") included.
PictureFormat picture_format(const std::string& file_name);

// "PDF" or "PNG" ("SVG"), for messages.
const char* picture_format_name(PictureFormat format);

}  // namespace tracekit
