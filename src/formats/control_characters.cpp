// Control characters shown escaped, so that no text read from a file can drive a terminal.
#include "formats/control_characters.hpp"

#include "formats/number_layout.hpp"
#include "formats/utf8.hpp"

namespace tracekit {

namespace {

constexpr unsigned char first_printable = 0x20;
constexpr unsigned char delete_character = 0x7F;
constexpr unsigned char first_c1 = 0x80;
constexpr unsigned char last_c1 = 0x9F;
constexpr unsigned char c1_utf8_lead = 0xC2;  // U+0080 to U+00BF in UTF-8

// Appends one byte as \xHH.
void append_escaped(std::string& text, unsigned char byte) {
    text += "\\x";
    text += format_hex_digit(byte >> 4);
    text += format_hex_digit(byte);
}

}  // namespace

std::string escape_control_characters(std::string_view text, Tab tab) {
    std::string shown;
    shown.reserve(text.size());
    std::size_t at = 0;
    while (at < text.size()) {
        const unsigned char byte = static_cast<unsigned char>(text[at]);
        if (byte < first_c1) {
            const bool control = (byte < first_printable && !(byte == '\t' && tab == Tab::kept)) ||
                                 byte == delete_character;
            if (control) {
                append_escaped(shown, byte);
            } else {
                shown += static_cast<char>(byte);
            }
            ++at;
            continue;
        }
        const std::size_t length = utf8_sequence_length(text, at);
        if (length == 0) {
            // A byte alone: an 8-bit terminal takes 0x80 to 0x9F as C1 controls.
            if (byte <= last_c1) {
                append_escaped(shown, byte);
            } else {
                shown += static_cast<char>(byte);
            }
            ++at;
            continue;
        }
        const bool c1 = length == 2 && byte == c1_utf8_lead && static_cast<unsigned char>(text[at + 1]) <= last_c1;
        for (std::size_t k = 0; k < length; ++k) {
            if (c1) {
                append_escaped(shown, static_cast<unsigned char>(text[at + k]));
            } else {
                shown += text[at + k];
            }
        }
        at += length;
    }
    return shown;
}

}  // namespace tracekit
