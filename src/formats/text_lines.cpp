#include "formats/text_lines.hpp"

namespace tracekit {

namespace {

// Takes characters of `source` into `line` up to the next LF, which is taken
// too, or up to the end. Stops, without taking it, at a character that would
// make `line` longer than one more than the bound: a CR there may still be
// the first half of a CR LF. Returns false at the end of the source.
bool take_line_characters(std::streambuf& source, std::string& line, bool& ended_by_lf) {
    ended_by_lf = false;
    for (;;) {
        const std::streambuf::int_type c = source.sgetc();
        if (std::streambuf::traits_type::eq_int_type(c, std::streambuf::traits_type::eof())) return false;
        const char character = std::streambuf::traits_type::to_char_type(c);
        if (character == '\n') {
            source.sbumpc();
            ended_by_lf = true;
            return true;
        }
        if (line.size() > longest_line_length) return true;
        line.push_back(character);
        source.sbumpc();
    }
}

}  // namespace

LineRead read_text_line(std::istream& in, std::string& line) {
    line.clear();
    const std::istream::sentry ready(in, true);
    if (!ready) return LineRead::end_of_input;
    bool ended_by_lf = false;
    bool more = false;
    try {
        more = take_line_characters(*in.rdbuf(), line, ended_by_lf);
    } catch (...) {
        // As the stream's own extractors do: a failing device marks the stream bad.
        try {
            in.setstate(std::ios::badbit);
        } catch (...) {
        }
        if ((in.exceptions() & std::ios::badbit) != 0) throw;
        return LineRead::end_of_input;
    }
    if (!more) {
        in.setstate(line.empty() ? std::ios::eofbit | std::ios::failbit : std::ios::eofbit);
        if (line.empty()) return LineRead::end_of_input;
    }
    if (!line.empty() && line.back() == '\r' && (ended_by_lf || !more)) line.pop_back();
    if (line.size() > longest_line_length || (more && !ended_by_lf)) return LineRead::too_long;
    return LineRead::ok;
}

std::string too_long_line_report(int line_number, const std::string& what) {
    return "line " + std::to_string(line_number) + " of " + what + " is longer than " +
           std::to_string(longest_line_length) + " characters";
}

}  // namespace tracekit
