// Stream buffers that give a text as a device does: a few characters at a time, or failing.
#pragma once

#include <algorithm>
#include <cstddef>
#include <ios>
#include <streambuf>
#include <string>
#include <utility>

namespace tracekit::testing {

// A stream buffer that gives its text `piece` characters at a time, as a
// pipe or a file's buffer does, and fails (throws, as a file's buffer throws)
// once `fails_at` characters are given, when that is within the text.
struct PiecesBuffer : std::streambuf {
    PiecesBuffer(std::string text, std::size_t piece, std::size_t fails_at = std::string::npos)
        : text(std::move(text)), piece(piece), fails_at(fails_at) {}
    int_type underflow() override {
        if (given >= fails_at) throw std::ios::failure("device error");
        if (given == text.size()) return traits_type::eof();
        const std::size_t count = std::min({piece, text.size() - given, fails_at - given});
        char* at = text.data() + given;
        setg(at, at, at + count);
        given += count;
        return traits_type::to_int_type(*at);
    }
    std::string text;
    std::size_t piece;
    std::size_t fails_at;
    std::size_t given = 0;
};

// A stream buffer whose device fails on the first reading.
struct FailingBuffer : PiecesBuffer {
    FailingBuffer() : PiecesBuffer(std::string(), 1, 0) {}
};

}  // namespace tracekit::testing
