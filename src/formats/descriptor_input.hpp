// Standard input read straight from its descriptor, so that a read that fails is no end of input.
#pragma once

#include <array>
#include <streambuf>

namespace tracekit {

// A stream buffer that reads a descriptor with read(2). A read that fails
// (EIO, EISDIR: standard input on a folder) throws from underflow, which an
// istream turns into badbit, where a buffer over the C library's stdin takes
// it for the end of input; errno keeps the read's reason for the report.
class DescriptorInputBuffer : public std::streambuf {
public:
    explicit DescriptorInputBuffer(int descriptor) : descriptor_(descriptor) {}

protected:
    int_type underflow() override;

private:
    static constexpr std::size_t buffer_size = 64 * 1024;
    int descriptor_;
    std::array<char, buffer_size> buffer_{};
};

}  // namespace tracekit
