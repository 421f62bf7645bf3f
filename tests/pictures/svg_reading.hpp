// Reading SVG pictures back in tests: their panels, attributes, and xmllint's verdict.
#pragma once

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "support/shell_command.hpp"

namespace tracekit::testing {

// How often `needle` occurs in `text`, not overlapping.
inline std::size_t count(const std::string& text, const std::string& needle) {
    std::size_t found = 0;
    for (std::size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + needle.size())) {
        ++found;
    }
    return found;
}

// The panels of a picture, each from its opening tag to the next one.
inline std::vector<std::string> panels(const std::string& svg) {
    const std::string tag = "<g class=\"panel\"";
    std::vector<std::string> parts;
    for (std::size_t at = svg.find(tag); at != std::string::npos;) {
        const std::size_t next = svg.find(tag, at + tag.size());
        parts.push_back(svg.substr(at, next == std::string::npos ? std::string::npos : next - at));
        at = next;
    }
    return parts;
}

// Checks a picture with xmllint: empty when it is well-formed XML, else the parser's complaint.
inline std::string xml_complaint(const std::filesystem::path& picture) {
    std::string output;
    const int status = run_shell_command("xmllint --noout '" + picture.string() + "'", output);
    return status == 0 ? std::string() : "xmllint status " + std::to_string(status) + ": " + output;
}

// The value of the attribute `name` in the element starting at `at`; NaN
// when the element has none.
inline double attribute(const std::string& svg, std::size_t at, const std::string& name) {
    const std::size_t end = svg.find('>', at);
    const std::size_t start = svg.find(" " + name + "=\"", at);
    if (start == std::string::npos || start > end) return std::nan("");
    return std::stod(svg.substr(start + name.size() + 3));
}

}  // namespace tracekit::testing
