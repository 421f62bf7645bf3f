// Who may talk to the scaling service: the checks every request passes
// before it reaches the page or the file, on the texts of its headers.
#pragma once

#include <string_view>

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

}  // namespace tracekit
