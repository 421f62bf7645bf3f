// The HTTP side of the scaling service: a server on the loopback interface
// that lets through only requests for itself (Host and Origin) and, under
// /api/, only those that bear its token; serves the page's files at / and
// hands each API request, its JSON body read, to the route that takes it.
//
// Connections are bounded: a fixed pool of threads serves them, a few more
// wait, and the rest wait in the system's queue of the listening socket.
// A request is bounded in size (its body, and its line and headers) and in
// time (each read, and the whole request), an answer in time (each write,
// and the whole answer), so
// that a slow, stalled or endless client holds one thread for a while at
// most, little memory, and never the file: a route runs only once its
// request is read whole. A chunked body, whose length is not given, is refused.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "formats/json_lines.hpp"
#include "web/json_body.hpp"

namespace tracekit {

// The largest request body taken, bytes: 1 MiB. A longer one gets 413.
constexpr std::size_t largest_request_body = 1024 * 1024;

// One API request as a route sees it.
struct ApiCall {
    std::vector<std::string> path_values;  // the texts the route's pattern captured, in order
    const JsonValue* body = nullptr;       // the body read as JSON; nullptr for a route without one
    std::optional<std::string> if_match;   // the If-Match header's value, several joined as one list
};

// The answer of a route.
struct ApiReply {
    int status = 200;
    std::string body;                              // JSON text unless content_type says otherwise
    std::string content_type = "application/json";
    std::string entity_tag;                        // sent as the ETag header, quotes and all, unless empty
};

// One resource of the API.
struct ApiRoute {
    std::string method;   // "GET", "PUT", "POST" or "DELETE"
    std::string pattern;  // the path as a regular expression, "/api/ionograms/([0-9]+)"
    bool takes_body = false;
    std::function<ApiReply(const ApiCall&)> handle;
};

// The answer {"error": {"message": TEXT}} with this status.
ApiReply error_reply(int status, const std::string& message);

// The server of one scaling service.
class HttpService {
public:
    // Listens on 127.0.0.1 at `port` (0 takes a free one). Requests are
    // answered once serve() runs; until then they wait.
    //
    //   token   the token every /api/ request must bear
    //   routes  the API's resources
    //   log     called with one line (without its end) per request answered,
    //           from the serving threads, several at once (it keeps its lines whole)
    //
    // Throws std::runtime_error when the port cannot be listened on.
    HttpService(std::string token, std::vector<ApiRoute> routes, int port,
                std::function<void(const std::string&)> log);
    ~HttpService();
    HttpService(const HttpService&) = delete;
    HttpService& operator=(const HttpService&) = delete;

    // The port listened on.
    int port() const;

    // Serves until stop(); then finishes the requests in progress and returns.
    // Returns false when serving failed.
    bool serve();

    // Makes serve() return; callable from any thread.
    void stop();

private:
    struct Server;
    std::unique_ptr<Server> server_;
};

}  // namespace tracekit
