// Standard input read straight from its descriptor.
#include "formats/descriptor_input.hpp"

#include <unistd.h>

#include <cerrno>
#include <ios>

namespace tracekit {

DescriptorInputBuffer::int_type DescriptorInputBuffer::underflow() {
    if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
    ssize_t got = -1;
    // A read interrupted by a signal before any byte arrived is simply repeated.
    do {
        got = ::read(descriptor_, buffer_.data(), buffer_.size());
    } while (got < 0 && errno == EINTR);
    if (got < 0) {
        // Constructing the exception may itself change errno, so the value is saved first and
        // restored just before the throw.
        const int reason = errno;
        std::ios_base::failure failure("read failed");
        errno = reason;
        throw failure;
    }
    // The get area stays exhausted, so a later call reads the descriptor again.
    if (got == 0) return traits_type::eof();
    setg(buffer_.data(), buffer_.data(), buffer_.data() + got);
    return traits_type::to_int_type(*gptr());
}

}  // namespace tracekit
