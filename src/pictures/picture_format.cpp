// The file format of a picture, told by the extension of its file name.
#include "pictures/picture_format.hpp"

#include <cctype>

namespace tracekit {

namespace {

// True when `name` ends in `extension` (lower case), letters compared in any case.
bool ends_in(const std::string& name, const std::string& extension) {
    if (name.size() < extension.size()) return false;
    const std::size_t start = name.size() - extension.size();
    for (std::size_t k = 0; k < extension.size(); ++k) {
        if (std::tolower(static_cast<unsigned char>(name[start + k])) != extension[k]) return false;
    }
    return true;
}

}  // namespace

PictureFormat picture_format(const std::string& file_name) {
    if (ends_in(file_name, ".pdf")) return PictureFormat::pdf;
    if (ends_in(file_name, ".png")) return PictureFormat::png;
    return PictureFormat::svg;
}

const char* picture_format_name(PictureFormat format) {
    switch (format) {
        case PictureFormat::pdf: return "PDF";
        case PictureFormat::png: return "PNG";
        case PictureFormat::svg: break;
    }
    return "SVG";
}

}  // namespace tracekit
