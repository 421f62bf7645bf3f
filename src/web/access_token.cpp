// The access token of the scaling service: made from the system's random
// source, compared in constant time.
#include "web/access_token.hpp"

#include <sys/random.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace tracekit {

std::string make_access_token() {
    unsigned char random[access_token_bytes];
    std::size_t filled = 0;
    while (filled < sizeof random) {
        const ssize_t got = ::getrandom(random + filled, sizeof random - filled, 0);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) {
            throw std::runtime_error(std::string("cannot read the system's random source: ") +
                                     (got < 0 ? std::strerror(errno) : "it gave nothing"));
        }
        filled += static_cast<std::size_t>(got);
    }
    constexpr const char* digits = "0123456789abcdef";
    std::string token;
    for (const unsigned char byte : random) {
        token += digits[byte >> 4];
        token += digits[byte & 0x0f];
    }
    return token;
}

bool same_token(std::string_view given, std::string_view expected) {
    if (given.size() != expected.size()) return false;
    // Every byte is looked at, whatever the first difference.
    unsigned char difference = 0;
    for (std::size_t k = 0; k < given.size(); ++k) {
        difference |= static_cast<unsigned char>(given[k] ^ expected[k]);
    }
    return difference == 0;
}

}  // namespace tracekit
