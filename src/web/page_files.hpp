// The files of the scaling page, built into the executable.
#pragma once

#include <cstddef>
#include <span>

namespace tracekit {

// One file of the page.
struct PageFile {
    const char* path;            // relative to the page's folder, "index.html", "js/main.js"
    const unsigned char* bytes;  // its content
    std::size_t size;            // in bytes
};

// Every file of the page, in the order of their paths.
std::span<const PageFile> page_files();

}  // namespace tracekit
