// Who may talk to the scaling service: the checks every request passes
// before it reaches the page or the file, on the texts of its headers.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tracekit {

// True when a Host header names the service itself: "127.0.0.1:PORT" or
// "localhost:PORT" (the name in any case). Any other name is refused, also
// one that points at the loopback address, so that a page of another site
// cannot reach the service by giving its own name to 127.0.0.1.
//
//   host  the header's value
//   port  the port the service listens on
bool host_names_service(std::string_view host, int port);

// True when an Origin header is the service's own: "http://127.0.0.1:PORT"
// or "http://localhost:PORT" (the name in any case).
bool origin_is_service(std::string_view origin, int port);

// True when an Authorization header is "Bearer TOKEN" with the service's
// token (the word Bearer in any case, as HTTP has it), compared in constant
// time.
bool authorization_holds_token(std::string_view authorization, std::string_view token);

// What an If-Match header asks of the state a request would change.
struct IfMatchCondition {
    bool any = false;               // "*": any state there is
    std::vector<std::string> tags;  // the strong entity tags listed, their texts without the quotes
};

// Reads an If-Match header's value: "*", or a list of entity tags separated
// by commas ("5", W/"5", "5", "6"). A weak tag (W/) is read and left out of
// the tags, since If-Match compares strongly and it never matches. Returns
// none when the value is neither: empty, a tag without its quotes, a quote
// left open, a byte no tag may hold, or "*" within a list.
std::optional<IfMatchCondition> read_if_match(std::string_view value);

}  // namespace tracekit
