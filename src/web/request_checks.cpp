// The header checks of the scaling service: Host, Origin, the token and If-Match.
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

// True for the blanks HTTP lets stand around a list's elements.
bool is_list_blank(char c) { return c == ' ' || c == '\t'; }

// True for a byte an entity tag may hold between its quotes: any visible
// character but the quote, or one above ASCII.
bool is_tag_byte(char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte == 0x21 || (byte >= 0x23 && byte <= 0x7e) || byte >= 0x80;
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

std::optional<IfMatchCondition> read_if_match(std::string_view value) {
    IfMatchCondition condition;
    const std::size_t first = value.find_first_not_of(" \t");
    if (first != std::string_view::npos && value.substr(first, value.find_last_not_of(" \t") - first + 1) == "*") {
        condition.any = true;
        return condition;
    }
    std::size_t at = 0;
    const auto skip_blanks = [&] {
        while (at < value.size() && is_list_blank(value[at])) ++at;
    };
    bool tag_read = false;
    while (at < value.size()) {
        // HTTP lets a list hold empty elements: ", ,"5"" is the list "5".
        if (value[at] == ',' || is_list_blank(value[at])) {
            ++at;
            continue;
        }
        const bool weak = value.substr(at, 2) == "W/";
        if (weak) at += 2;
        if (at >= value.size() || value[at] != '"') return std::nullopt;
        const std::size_t opening = at++;
        while (at < value.size() && is_tag_byte(value[at])) ++at;
        if (at >= value.size() || value[at] != '"') return std::nullopt;
        if (!weak) condition.tags.emplace_back(value.substr(opening + 1, at - opening - 1));
        ++at;
        tag_read = true;
        skip_blanks();
        if (at < value.size() && value[at] != ',') return std::nullopt;
    }
    if (!tag_read) return std::nullopt;
    return condition;
}

}  // namespace tracekit
