// The header checks of the scaling service: Host, Origin and the token.
#include "web/request_checks.hpp"

#include <string>

#include "web/access_token.hpp"

namespace tracekit {

namespace {

constexpr std::string_view loopback_address = "127.0.0.1";
constexpr std::string_view loopback_name = "localhost";

// True when two ASCII texts are equal but for the case of letters.
bool equal_ignoring_case(std::string_view first, std::string_view second) {
    if (first.size() != second.size()) return false;
    for (std::size_t k = 0; k < first.size(); ++k) {
        const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
        if (lower(first[k]) != lower(second[k])) return false;
    }
    return true;
}

// True when authority is "NAME:PORT" with NAME the loopback address or name.
bool authority_is_service(std::string_view authority, int port) {
    const std::string port_suffix = ":" + std::to_string(port);
    if (authority.size() <= port_suffix.size() ||
        authority.substr(authority.size() - port_suffix.size()) != port_suffix) {
        return false;
    }
    const std::string_view name = authority.substr(0, authority.size() - port_suffix.size());
    return name == loopback_address || equal_ignoring_case(name, loopback_name);
}

}  // namespace

bool host_names_service(std::string_view host, int port) { return authority_is_service(host, port); }

bool origin_is_service(std::string_view origin, int port) {
    constexpr std::string_view scheme = "http://";
    if (origin.size() <= scheme.size() || !equal_ignoring_case(origin.substr(0, scheme.size()), scheme)) return false;
    return authority_is_service(origin.substr(scheme.size()), port);
}

bool authorization_holds_token(std::string_view authorization, std::string_view token) {
    constexpr std::string_view scheme = "Bearer ";
    if (authorization.size() < scheme.size() || !equal_ignoring_case(authorization.substr(0, scheme.size()), scheme)) {
        return false;
    }
    return same_token(authorization.substr(scheme.size()), token);
}

}  // namespace tracekit
