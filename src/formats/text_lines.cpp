// Bounded line reading: a line taken up to its end or the length bound.
#include "formats/text_lines.hpp"

#include <algorithm>

namespace tracekit {

namespace {

// Characters taken from the stream at a time.
constexpr std::size_t chunk_length = 1024;

}  // namespace

LineRead read_text_line(std::istream& in, std::string& line) {
    line.clear();
    // The stream's getline finds the LF in its buffer at once; a line is
    // taken a chunk at a time, never more than one character beyond the
    // bound, and a LF directly after that character still ends it.
    char chunk[chunk_length + 1];
    bool ended_by_lf = false;
    bool at_end = false;
    for (;;) {
        const std::size_t room = longest_line_length + 1 - line.size();
        in.getline(chunk, static_cast<std::streamsize>(std::min(room, chunk_length) + 1));
        if (in.bad()) return LineRead::end_of_input;
        const std::size_t taken = static_cast<std::size_t>(in.gcount());
        if (!in.fail() && !in.eof()) {
            // The LF is counted among the characters taken.
            line.append(chunk, taken - 1);
            ended_by_lf = true;
            break;
        }
        line.append(chunk, taken);
        if (in.eof()) {
            at_end = true;
            break;
        }
        // The chunk is full and the line goes on.
        in.clear(in.rdstate() & ~std::ios::failbit);
        if (room == 0) break;
    }
    if (at_end) {
        if (line.empty()) return LineRead::end_of_input;
        in.clear(in.rdstate() & ~std::ios::failbit);
    }
    if (!line.empty() && line.back() == '\r' && (ended_by_lf || at_end)) line.pop_back();
    if (line.size() > longest_line_length || (!ended_by_lf && !at_end)) return LineRead::too_long;
    return LineRead::ok;
}

std::string too_long_line_report(int line_number, const std::string& what) {
    return "line " + std::to_string(line_number) + " of " + what + " is longer than " +
           std::to_string(longest_line_length) + " characters";
}

}  // namespace tracekit
