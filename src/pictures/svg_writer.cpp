// Writing SVG: numbers, escaped text, and text and line elements.
#include "pictures/svg_writer.hpp"

#include <algorithm>
#include <limits>
#include <vector>

#include "formats/number_layout.hpp"
#include "formats/utf8.hpp"

namespace tracekit {

namespace {

// The length of the UTF-8 sequence of an XML character starting at text[at],
// whose first byte is 0x80 or above; 0 when the bytes there form none.
std::size_t xml_sequence_length(std::string_view text, std::size_t at) {
    // The length is tested first, so that the two following bytes are read only when they belong
    // to the sequence.
    const std::size_t length = utf8_sequence_length(text, at);
    // U+FFFE and U+FFFF are not XML characters.
    const bool non_character = length == 3 && static_cast<unsigned char>(text[at]) == 0xEF &&
                               static_cast<unsigned char>(text[at + 1]) == 0xBF &&
                               static_cast<unsigned char>(text[at + 2]) >= 0xBE;
    // Zero sends the caller down its single-byte path, where U+FFFE comes out as three references,
    // for EF, BF and BE.
    return non_character ? 0 : length;
}

// The text as XML, one entry per character shown, so that it can be cut
// without splitting a character.
std::vector<std::string> xml_characters(std::string_view text) {
    std::vector<std::string> characters;
    std::size_t at = 0;
    while (at < text.size()) {
        const unsigned char c = static_cast<unsigned char>(text[at]);
        if (c < 0x80) {
            // An entity is one entry however long it is, so shortening can never cut through it.
            switch (c) {
                case '&': characters.emplace_back("&amp;"); break;
                case '<': characters.emplace_back("&lt;"); break;
                case '>': characters.emplace_back("&gt;"); break;
                case '"': characters.emplace_back("&quot;"); break;
                case '\'': characters.emplace_back("&apos;"); break;
                default:
                    if (c < 0x20 && c != '\t') {
                        // XML 1.0 forbids most of these characters even as references, so they are
                        // replaced instead of escaped. Line feeds and carriage returns are
                        // replaced too.
                        characters.emplace_back("\xEF\xBF\xBD");
                    } else {
                        characters.emplace_back(1, static_cast<char>(c));
                    }
            }
            ++at;
            continue;
        }
        const std::size_t length = xml_sequence_length(text, at);
        if (length == 0) {
            // Latin-1 bytes equal their Unicode code points, so byte E9 becomes a reference to
            // U+00E9. Only one byte is consumed, and the next is examined afresh.
            characters.push_back(std::string("&#x") + format_hex_digit(c >> 4) + format_hex_digit(c) + ";");
            ++at;
            continue;
        }
        characters.emplace_back(text.substr(at, length));
        at += length;
    }
    return characters;
}

}  // namespace

std::string svg_number(double value, int decimals) {
    const double largest = std::numeric_limits<float>::max();
    // Clamped before the cast, since converting a double outside the range of float is undefined.
    // Infinities become the largest float.
    const float stored = static_cast<float>(std::clamp(value, -largest, largest));
    std::string text = format_fixed(stored, 24, decimals);
    text.erase(0, text.find_first_not_of(' '));
    if (decimals == 0 && !text.empty() && text.back() == '.') text.pop_back();
    // The sign is taken off first so that the missing 0 goes after it: -.5 becomes -0.5.
    const bool negative = !text.empty() && text[0] == '-';
    std::string digits = negative ? text.substr(1) : text;
    if (digits.empty() || digits[0] == '.') digits.insert(0, 1, '0');
    // With one decimal, -0.04 rounds to a negative zero and is written 0.0. Asterisks do not count
    // as zero, so they pass through.
    const bool zero = digits.find_first_not_of("0.") == std::string::npos;
    return (negative && !zero ? "-" : "") + digits;
}

std::string svg_pixel(double value) { return svg_number(value, 1); }

std::string shortened_xml_text(std::string_view text, std::size_t limit) {
    const std::vector<std::string> characters = xml_characters(text);
    std::string joined;
    const bool cut = characters.size() > limit;
    // One place is kept for the ellipsis: a limit of 5 turns abcdefg into abcd and the ellipsis.
    // The limit must be at least 1, as the subtraction is unsigned.
    const std::size_t kept = cut ? limit - 1 : characters.size();
    for (std::size_t k = 0; k < kept; ++k) joined += characters[k];
    if (cut) joined += "\xE2\x80\xA6";
    return joined;
}

std::string escape_xml_text(std::string_view text) {
    std::string joined;
    for (const std::string& character : xml_characters(text)) joined += character;
    return joined;
}

void write_svg_text(std::ostream& out, double x, double y, const std::string& attributes, const std::string& text) {
    // Attributes and text go out unchanged, so a bare ampersand in either would make the whole
    // picture unreadable as XML.
    out << "<text x=\"" << svg_pixel(x) << "\" y=\"" << svg_pixel(y) << "\" " << attributes << ">" << text << "</text>\n";
}

void write_svg_line(std::ostream& out, const std::string& attributes, double x1, double y1, double x2, double y2) {
    // The attributes must not hold x1, y1, x2 or y2 themselves, because XML does not allow an
    // attribute twice in one element.
    out << "<line " << attributes << " x1=\"" << svg_pixel(x1) << "\" y1=\"" << svg_pixel(y1) << "\" x2=\"" << svg_pixel(x2)
        << "\" y2=\"" << svg_pixel(y2) << "\"/>\n";
}

}  // namespace tracekit
