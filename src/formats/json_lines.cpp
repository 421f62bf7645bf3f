// JSON Lines: texts as JSON strings, and objects on one line.
#include "formats/json_lines.hpp"

#include "formats/number_layout.hpp"
#include "formats/utf8.hpp"

namespace tracekit {

namespace {

// A character below U+0100 as a JSON escape: \u00XX.
std::string json_escape(unsigned char c) {
    // format_hex_digit keeps only the lowest four bits, so c needs no mask for its second digit:
    // 0xE9 gives E, then 9.
    return std::string("\\u00") + format_hex_digit(c >> 4) + format_hex_digit(c);
}

}  // namespace

std::string json_string(std::string_view text) {
    std::string json = "\"";
    std::size_t at = 0;
    while (at < text.size()) {
        // Where char is signed, a byte from 0x80 up would be negative and pass for a control
        // character below.
        const unsigned char c = static_cast<unsigned char>(text[at]);
        if (c >= 0x80) {
            const std::size_t length = utf8_sequence_length(text, at);
            if (length == 0) {
                json += json_escape(c);
                // Only this byte is consumed; the next one is tested afresh and may begin a valid
                // sequence.
                ++at;
            } else {
                json += text.substr(at, length);
                at += length;
            }
            continue;
        }
        if (c == '"' || c == '\\') {
            json += '\\';
            json += static_cast<char>(c);
        } else if (c < 0x20 || c == 0x7F) {
            json += json_escape(c);
        } else {
            json += static_cast<char>(c);
        }
        ++at;
    }
    return json + "\"";
}

std::string json_object(const std::vector<JsonMember>& members) {
    std::string json = "{";
    for (std::size_t k = 0; k < members.size(); ++k) {
        // No members give {}.
        if (k > 0) json += ", ";
        json += json_member(members[k]);
    }
    return json + "}";
}

// Only the name is escaped here; a value holding raw text would break the object.
std::string json_member(const JsonMember& member) { return json_string(member.name) + ": " + member.value; }

}  // namespace tracekit
