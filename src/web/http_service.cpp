// The scaling service's HTTP server: guards, limits, the page and the routes.
#include "web/http_service.hpp"

#include <arpa/inet.h>
#include <httplib.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstring>
#include <cctype>
#include <condition_variable>
#include <limits>
#include <deque>
#include <mutex>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "web/page_files.hpp"
#include "web/request_checks.hpp"

namespace tracekit {

namespace {

constexpr const char* loopback_address = "127.0.0.1";
constexpr std::size_t serving_threads = 8;
constexpr std::size_t waiting_connections = 16;  // accepted, waiting for a thread
using Clock = std::chrono::steady_clock;
constexpr std::chrono::seconds read_wait{5};       // for each read of a request
constexpr std::chrono::seconds write_wait{5};      // for each write of an answer
constexpr std::chrono::seconds keep_alive_wait{2};  // an idle connection is closed after this
// A request must arrive whole within this of its start, and in at most
// largest_request_head bytes beyond its body's: so that a client sending a
// byte now and then, or headers without end, holds a thread for a while and
// little memory.
constexpr std::chrono::seconds request_wait{10};
constexpr std::size_t largest_request_head = 64 * 1024;
// An answer must be taken whole within this of its first write.
constexpr std::chrono::seconds answer_wait{10};
constexpr std::chrono::milliseconds end_look{100};  // how often an idle connection looks for the service's end
constexpr std::size_t requests_per_connection = 100;
constexpr std::size_t connection_buffer_size = 4096;

// What every answer carries: the page runs only its own scripts and shows
// images of its own, from blobs (the operator's ionogram) or data URLs, and
// no content is taken for another type than the one sent.
const httplib::Headers every_answer_headers = {
    {"Content-Security-Policy", "default-src 'self'; img-src 'self' blob: data:"},
    {"X-Content-Type-Options", "nosniff"},
};

// Serves connections on a fixed number of threads, with a bounded number
// waiting for one. The listening thread waits while the queue is full, so
// that further connections wait in the system's queue of the socket and
// cost the service nothing.
class BoundedTaskQueue : public httplib::TaskQueue {
public:
    BoundedTaskQueue(std::size_t threads, std::size_t waiting) : waiting_limit_(waiting) {
        for (std::size_t k = 0; k < threads; ++k) threads_.emplace_back([this] { work(); });
    }

    void enqueue(std::function<void()> task) override {
        std::unique_lock<std::mutex> lock(mutex_);
        room_.wait(lock, [this] { return tasks_.size() < waiting_limit_; });
        tasks_.push_back(std::move(task));
        work_.notify_one();
    }

    // Serves what waits, then ends the threads.
    void shutdown() override {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            ending_ = true;
        }
        work_.notify_all();
        for (std::thread& thread : threads_) thread.join();
    }

private:
    void work() {
        for (;;) {
            std::function<void()> task;
            {
                std::unique_lock<std::mutex> lock(mutex_);
                work_.wait(lock, [this] { return !tasks_.empty() || ending_; });
                if (tasks_.empty()) return;
                task = std::move(tasks_.front());
                tasks_.pop_front();
            }
            room_.notify_one();
            task();
        }
    }

    const std::size_t waiting_limit_;
    std::vector<std::thread> threads_;
    std::deque<std::function<void()>> tasks_;
    bool ending_ = false;
    std::mutex mutex_;
    std::condition_variable work_;
    std::condition_variable room_;
};

// Waits at most `wait` for the socket to be ready for `events` (POLLIN,
// POLLOUT). Returns false when it is not, or when the wait failed.
bool socket_ready(int socket, short events, std::chrono::milliseconds wait) {
    pollfd watched{socket, events, 0};
    const int milliseconds = static_cast<int>(std::max<std::chrono::milliseconds::rep>(wait.count(), 0));
    int ready = 0;
    do {
        ready = ::poll(&watched, 1, milliseconds);
    } while (ready < 0 && errno == EINTR);
    return ready > 0;
}

// What is left until `until`, in whole milliseconds, at most `cap`; zero or
// less once it has passed.
std::chrono::milliseconds time_left(Clock::time_point until, std::chrono::milliseconds cap) {
    return std::min(std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()), cap);
}

// The numeric address and port of a connection's end: its peer's, or its own.
void address_of(int socket, bool peer, std::string& ip, int& port) {
    sockaddr_in address{};
    socklen_t length = sizeof address;
    auto* const named = reinterpret_cast<sockaddr*>(&address);
    if ((peer ? ::getpeername(socket, named, &length) : ::getsockname(socket, named, &length)) != 0) return;
    if (address.sin_family != AF_INET) return;
    std::array<char, INET_ADDRSTRLEN> text{};
    if (::inet_ntop(AF_INET, &address.sin_addr, text.data(), text.size()) == nullptr) return;
    ip = text.data();
    port = ntohs(address.sin_port);
}

// A client's connection as the library reads its requests and writes the
// answers. Each request has a deadline (request_wait) and a bound in bytes
// (largest_request_head, and its body's length once its headers give it)
// besides the wait for each read: past any of them a read fails, the
// library answers 400 if it still can, and the connection is closed. Each
// answer has a deadline too (answer_wait), besides the wait for each write.
class ClientConnection final : public httplib::Stream {
public:
    explicit ClientConnection(int socket) : socket_(socket) {}

    // Starts the next request: the reads from here on are its own.
    void begin_request() {
        deadline_ = Clock::now() + request_wait;
        bytes_left_ = largest_request_head;
        answer_deadline_.reset();
    }
    // Lets the request's body be read too, up to the longest taken.
    void allow_body(std::size_t length) { bytes_left_ += std::min(length, largest_request_body); }
    // True once a read has failed: what is left of the connection cannot be trusted.
    bool failed() const { return failed_; }
    // True when bytes already read wait for the next request.
    bool holds_bytes() const { return next_ < held_; }

    bool is_readable() const override { return holds_bytes() || wait_to_read(); }
    bool is_writable() const override { return socket_ready(socket_, POLLOUT, write_wait); }

    ssize_t read(char* ptr, size_t size) override {
        if (size == 0) return 0;
        if (!holds_bytes()) {
            const ssize_t received = fill();
            if (received <= 0) return received;
        }
        const std::size_t taken = std::min(size, held_ - next_);
        std::memcpy(ptr, buffer_.data() + next_, taken);
        next_ += taken;
        return static_cast<ssize_t>(taken);
    }

    ssize_t write(const char* ptr, size_t size) override {
        if (!answer_deadline_) answer_deadline_ = Clock::now() + answer_wait;
        const std::chrono::milliseconds left = time_left(*answer_deadline_, write_wait);
        if (left.count() <= 0 || !socket_ready(socket_, POLLOUT, left)) {
            failed_ = true;
            return -1;
        }
        ssize_t sent = 0;
        do {
            sent = ::send(socket_, ptr, size, MSG_NOSIGNAL);
        } while (sent < 0 && errno == EINTR);
        return sent;
    }

    void get_remote_ip_and_port(std::string& ip, int& port) const override { address_of(socket_, true, ip, port); }
    void get_local_ip_and_port(std::string& ip, int& port) const override { address_of(socket_, false, ip, port); }
    socket_t socket() const override { return socket_; }

private:
    // Waits for the next bytes within the request's deadline.
    bool wait_to_read() const {
        const std::chrono::milliseconds left = time_left(deadline_, read_wait);
        return left.count() > 0 && socket_ready(socket_, POLLIN, left);
    }

    // Reads what the client has sent, within the request's bound. Returns the
    // bytes read, 0 at the end of the connection, -1 when the read failed.
    ssize_t fill() {
        if (bytes_left_ == 0 || !wait_to_read()) {
            failed_ = true;
            return -1;
        }
        ssize_t received = 0;
        do {
            received = ::recv(socket_, buffer_.data(), std::min(buffer_.size(), bytes_left_), 0);
        } while (received < 0 && errno == EINTR);
        if (received < 0) failed_ = true;
        if (received <= 0) return received;
        held_ = static_cast<std::size_t>(received);
        next_ = 0;
        bytes_left_ -= held_;
        return received;
    }

    const int socket_;
    Clock::time_point deadline_{};
    std::optional<Clock::time_point> answer_deadline_{};
    std::size_t bytes_left_ = 0;
    bool failed_ = false;
    std::array<char, connection_buffer_size> buffer_{};
    std::size_t held_ = 0;  // bytes in buffer_
    std::size_t next_ = 0;  // the first of them not yet taken
};

// The length of a request's body as its Content-Length gives it: 0 without
// one, the largest size for one that is no length.
std::size_t declared_body_length(const httplib::Request& request) {
    if (!request.has_header("Content-Length")) return 0;
    const std::string text = request.get_header_value("Content-Length");
    std::size_t length = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), length);
    if (error != std::errc() || end != text.data() + text.size()) return std::numeric_limits<std::size_t>::max();
    return length;
}

// True when a Connection header of the request holds the option "close",
// in any case ("Close", "keep-alive, close").
bool asks_to_close(const httplib::Request& request) {
    for (std::size_t k = 0; k < request.get_header_value_count("Connection"); ++k) {
        std::istringstream options(request.get_header_value("Connection", k));
        for (std::string option; std::getline(options, option, ',');) {
            const std::size_t first = option.find_first_not_of(" \t");
            if (first == std::string::npos) continue;
            std::string word = option.substr(first, option.find_last_not_of(" \t") - first + 1);
            for (char& c : word) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            if (word == "close") return true;
        }
    }
    return false;
}

// True when the library reads a body of this request's method: else a body
// sent with it would stay unread, to be taken for the next request.
bool body_is_read(const httplib::Request& request) {
    return request.method == "POST" || request.method == "PUT" || request.method == "PATCH" ||
           request.method == "DELETE" || request.method == "PRI";
}

// The library's server, each of whose connections is read as a
// ClientConnection: the library's own reading has no bound on a request's
// headers or on a chunked body, and no deadline for a whole request or answer.
class GuardedServer final : public httplib::Server {
public:
    // Why a request is refused before its body is read, if it is.
    std::function<std::optional<ApiReply>(const httplib::Request&)> refusal_of_request;

private:
    bool process_and_close_socket(socket_t socket) override {
        ClientConnection connection(socket);
        bool served = false;
        for (std::size_t k = 0; k < requests_per_connection && wait_for_request(connection); ++k) {
            connection.begin_request();
            bool close_asked = false;
            bool closing = false;
            served = process_request(connection, k + 1 == requests_per_connection, close_asked,
                                     [&](httplib::Request& request) { closing = take_request(request, connection); });
            if (!served || close_asked || closing || connection.failed()) break;
        }
        ::shutdown(socket, SHUT_RDWR);
        ::close(socket);
        return served;
    }

    // A request whose headers are read, before its body: a message without
    // a length has no body, as HTTP/1.1 says (the library would read one to
    // the end of the connection), and the one it gives may be read. Returns
    // true when the connection ends with its answer, which then says so: a
    // refused request, one whose body is too long or is not read (what is
    // left of it would be taken for a request), one that asks to close.
    bool take_request(httplib::Request& request, ClientConnection& connection) const {
        if (!request.has_header("Transfer-Encoding") && !request.has_header("Content-Length")) {
            request.set_header("Content-Length", "0");
        }
        const std::size_t length = declared_body_length(request);
        connection.allow_body(length);
        const bool closing = (refusal_of_request && refusal_of_request(request)) || length > largest_request_body ||
                             (length > 0 && !body_is_read(request)) || asks_to_close(request);
        if (closing) {
            request.headers.erase("Connection");
            request.set_header("Connection", "close");
        }
        return closing;
    }

    // Waits for a request to begin, up to keep_alive_wait, and not once the
    // service has been told to end: a request read ahead is not served then.
    bool wait_for_request(const ClientConnection& connection) const {
        const Clock::time_point end = Clock::now() + keep_alive_wait;
        while (svr_sock_ != INVALID_SOCKET) {
            if (connection.holds_bytes()) return true;
            const std::chrono::milliseconds left = time_left(end, end_look);
            if (left.count() <= 0) return false;
            if (socket_ready(connection.socket(), POLLIN, left)) return true;
        }
        return false;
    }
};

// The Content-Type of a page file, by the end of its name.
std::string content_type_of(const std::string& path) {
    const auto ends_with = [&path](const char* end) {
        const std::string e(end);
        return path.size() >= e.size() && path.compare(path.size() - e.size(), e.size(), e) == 0;
    };
    if (ends_with(".html")) return "text/html; charset=utf-8";
    if (ends_with(".css")) return "text/css; charset=utf-8";
    if (ends_with(".js") || ends_with(".mjs")) return "text/javascript; charset=utf-8";
    if (ends_with(".json")) return "application/json";
    if (ends_with(".svg")) return "image/svg+xml";
    if (ends_with(".png")) return "image/png";
    if (ends_with(".ico")) return "image/x-icon";
    if (ends_with(".txt")) return "text/plain; charset=utf-8";
    return "application/octet-stream";
}

// The page file at a request path ("/" is index.html); nullptr for none.
const PageFile* page_file_at(const std::string& request_path) {
    const std::string path = request_path == "/" ? std::string("index.html") : request_path.substr(1);
    for (const PageFile& file : page_files()) {
        if (path == file.path) return &file;
    }
    return nullptr;
}

bool is_api_path(const std::string& path) { return path.rfind("/api/", 0) == 0 || path == "/api"; }

void send(httplib::Response& response, const ApiReply& reply) {
    response.status = reply.status;
    response.set_content(reply.body, reply.content_type);
    if (!reply.entity_tag.empty()) response.set_header("ETag", reply.entity_tag);
}

// The values of a request's If-Match headers as one list, as HTTP reads
// several lines of a list header; none without one.
std::optional<std::string> if_match_of(const httplib::Request& request) {
    const std::size_t count = request.get_header_value_count("If-Match");
    if (count == 0) return std::nullopt;
    std::string list;
    for (std::size_t k = 0; k < count; ++k) {
        if (k > 0) list += ", ";
        list += request.get_header_value("If-Match", k);
    }
    return list;
}

// The texts of an HTTP status that the server itself may answer.
std::string status_message(int status) {
    switch (status) {
    case 400: return "the request cannot be read";
    case 404: return "there is no such resource";
    case 405: return "the resource does not take this method";
    case 413: return "the body is longer than " + std::to_string(largest_request_body) + " bytes";
    case 414: return "the request's path is too long";
    default: return "the request failed (HTTP status " + std::to_string(status) + ")";
    }
}

}  // namespace

ApiReply error_reply(int status, const std::string& message) {
    return ApiReply{status, json_object({{"error", json_object({{"message", json_string(message)}})}}),
                    "application/json", ""};
}

namespace {

// Why the service refuses a request before it reads its body: not for this
// service (Host, Origin, 403), without the token under /api/ (401), or with
// a body whose length it does not give (411: a chunked body could be of any
// length). Nothing when it is let through.
std::optional<ApiReply> refusal_of(const httplib::Request& request, int port, const std::string& token) {
    if (request.get_header_value_count("Host") != 1 || !host_names_service(request.get_header_value("Host"), port)) {
        return error_reply(403, "the Host header must be 127.0.0.1:" + std::to_string(port) + " or localhost:" +
                                    std::to_string(port));
    }
    if (request.has_header("Origin") &&
        (request.get_header_value_count("Origin") != 1 || !origin_is_service(request.get_header_value("Origin"), port))) {
        return error_reply(403, "requests from another origin than the service's own are refused");
    }
    if (is_api_path(request.path) && (request.get_header_value_count("Authorization") != 1 ||
                                      !authorization_holds_token(request.get_header_value("Authorization"), token))) {
        return error_reply(401, "the request needs the service's token: Authorization: Bearer TOKEN");
    }
    if (request.get_header_value_count("Content-Length") > 1) {
        return error_reply(400, "the request gives its body's length more than once");
    }
    if (request.has_header("Transfer-Encoding")) {
        return error_reply(411, "the body must come with its length in bytes (Content-Length), not in chunks");
    }
    return std::nullopt;
}

// Sends a refusal of refusal_of; a 401 names the scheme its token takes.
void send_refusal(httplib::Response& response, const ApiReply& refusal) {
    send(response, refusal);
    if (refusal.status == 401) response.set_header("WWW-Authenticate", "Bearer");
}

}  // namespace

struct HttpService::Server {
    GuardedServer http;
    std::string token;
    int port = 0;
};

HttpService::HttpService(std::string token, std::vector<ApiRoute> routes, int port,
                         std::function<void(const std::string&)> log)
    : server_(std::make_unique<Server>()) {
    server_->token = std::move(token);
    GuardedServer& http = server_->http;
    http.new_task_queue = [] { return new BoundedTaskQueue(serving_threads, waiting_connections); };
    // What the answers' Keep-Alive header says; the connections keep to it.
    http.set_keep_alive_timeout(keep_alive_wait.count());
    http.set_keep_alive_max_count(requests_per_connection);
    http.set_payload_max_length(largest_request_body);
    http.set_default_headers(every_answer_headers);
    // The library's own options would share the port with any other socket
    // of the same user that asks for it (SO_REUSEPORT): the service's port is
    // its own. A port left waiting by an ended service may be taken again.
    // An answer goes out in two writes (headers, then body); without this
    // the second would wait for the client's delayed acknowledgement of the
    // first, 40 ms and more for every request.
    http.set_tcp_nodelay(true);
    http.set_socket_options([](socket_t socket) {
        const int on = 1;
        ::setsockopt(socket, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    });

    Server* server = server_.get();
    const auto refused = [server](const httplib::Request& request) {
        return refusal_of(request, server->port, server->token);
    };
    http.refusal_of_request = refused;
    // A client that waits for leave to send its body is answered at once
    // when the request is refused, or the body too long.
    http.set_expect_100_continue_handler([refused](const httplib::Request& request, httplib::Response& response) {
        std::optional<ApiReply> refusal = refused(request);
        if (!refusal && declared_body_length(request) > largest_request_body) {
            refusal = error_reply(413, status_message(413));
        }
        if (!refusal) return 100;
        send_refusal(response, *refusal);
        return refusal->status;
    });
    // Every request: for this service (Host, Origin), with the token under
    // /api/, and with its body's length given.
    http.set_pre_routing_handler([refused](const httplib::Request& request, httplib::Response& response) {
        if (const std::optional<ApiReply> refusal = refused(request)) {
            send_refusal(response, *refusal);
            return httplib::Server::HandlerResponse::Handled;
        }
        if (is_api_path(request.path)) response.set_header("Cache-Control", "no-store");
        return httplib::Server::HandlerResponse::Unhandled;
    });

    for (ApiRoute& route : routes) {
        auto handler = [route](const httplib::Request& request, httplib::Response& response) {
            ApiCall call;
            for (std::size_t k = 1; k < request.matches.size(); ++k) call.path_values.push_back(request.matches[k]);
            call.if_match = if_match_of(request);
            JsonReading reading;
            if (route.takes_body) {
                reading = read_json_body(request.body);
                if (!reading.value) {
                    send(response, error_reply(400, "malformed JSON: " + reading.error));
                    return;
                }
                call.body = &*reading.value;
            }
            send(response, route.handle(call));
        };
        if (route.method == "GET") {
            http.Get(route.pattern, handler);
        } else if (route.method == "PUT") {
            http.Put(route.pattern, handler);
        } else if (route.method == "POST") {
            http.Post(route.pattern, handler);
        } else if (route.method == "DELETE") {
            http.Delete(route.pattern, handler);
        } else {
            throw std::logic_error("an API route with the method " + route.method);
        }
    }

    // The page: its files, never anything under /api/.
    http.Get(".*", [](const httplib::Request& request, httplib::Response& response) {
        const PageFile* file = is_api_path(request.path) ? nullptr : page_file_at(request.path);
        if (file == nullptr) {
            send(response, error_reply(404, status_message(404)));
            return;
        }
        response.set_content(reinterpret_cast<const char*>(file->bytes), file->size, content_type_of(file->path));
        response.set_header("Cache-Control", "no-cache");
    });

    // Statuses the server gives itself (404, 413, ...) get a JSON error too.
    http.set_error_handler(httplib::Server::HandlerWithResponse(
        [](const httplib::Request&, httplib::Response& response) {
            if (!response.body.empty()) return httplib::Server::HandlerResponse::Unhandled;
            send(response, error_reply(response.status, status_message(response.status)));
            return httplib::Server::HandlerResponse::Handled;
        }));
    http.set_exception_handler([](const httplib::Request&, httplib::Response& response, std::exception_ptr failure) {
        std::string what = "an unknown failure";
        try {
            std::rethrow_exception(failure);
        } catch (const std::exception& caught) {
            what = caught.what();
        } catch (...) {
        }
        send(response, error_reply(500, what));
    });
    if (log) {
        http.set_logger([log](const httplib::Request& request, const httplib::Response& response) {
            log(request.method + " " + request.path + " " + std::to_string(response.status));
        });
    }

    if (port == 0) {
        server_->port = http.bind_to_any_port(loopback_address);
        if (server_->port <= 0) throw std::runtime_error("cannot listen on a free port of 127.0.0.1");
    } else {
        errno = 0;
        if (!http.bind_to_port(loopback_address, port)) {
            // The library keeps the system's reason of the failed bind in errno.
            const std::string reason = errno != 0 ? std::string(": ") + std::strerror(errno) : std::string();
            throw std::runtime_error("cannot listen on 127.0.0.1:" + std::to_string(port) + reason);
        }
        server_->port = port;
    }
}

HttpService::~HttpService() = default;

int HttpService::port() const { return server_->port; }

bool HttpService::serve() { return server_->http.listen_after_bind(); }

void HttpService::stop() { server_->http.stop(); }

}  // namespace tracekit
