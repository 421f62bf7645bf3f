// The scaling service's HTTP server: guards, limits, the page and the routes.
#include "web/http_service.hpp"

#include <httplib.h>
#include <sys/socket.h>

#include <cerrno>
#include <charconv>
#include <cstring>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "web/page_files.hpp"
#include "web/request_checks.hpp"

namespace tracekit {

namespace {

constexpr const char* loopback_address = "127.0.0.1";
constexpr std::size_t serving_threads = 8;
constexpr std::size_t waiting_connections = 16;  // accepted, waiting for a thread
constexpr time_t read_timeout_seconds = 5;       // for each read of a request
constexpr time_t write_timeout_seconds = 5;      // for each write of an answer
constexpr time_t keep_alive_seconds = 2;         // an idle connection is closed after this
constexpr std::size_t requests_per_connection = 100;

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
                    "application/json"};
}

struct HttpService::Server {
    httplib::Server http;
    std::string token;
    int port = 0;
};

HttpService::HttpService(std::string token, std::vector<ApiRoute> routes, int port,
                         std::function<void(const std::string&)> log)
    : server_(std::make_unique<Server>()) {
    server_->token = std::move(token);
    httplib::Server& http = server_->http;
    http.new_task_queue = [] { return new BoundedTaskQueue(serving_threads, waiting_connections); };
    http.set_read_timeout(read_timeout_seconds, 0);
    http.set_write_timeout(write_timeout_seconds, 0);
    http.set_keep_alive_timeout(keep_alive_seconds);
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
    // Every request: for this service (Host, Origin), and with the token under /api/.
    http.set_pre_routing_handler([server](const httplib::Request& request, httplib::Response& response) {
        if (request.get_header_value_count("Host") != 1 ||
            !host_names_service(request.get_header_value("Host"), server->port)) {
            send(response, error_reply(403, "the Host header must be 127.0.0.1:" + std::to_string(server->port) +
                                                " or localhost:" + std::to_string(server->port)));
            return httplib::Server::HandlerResponse::Handled;
        }
        if (request.has_header("Origin") && (request.get_header_value_count("Origin") != 1 ||
                                             !origin_is_service(request.get_header_value("Origin"), server->port))) {
            send(response, error_reply(403, "requests from another origin than the service's own are refused"));
            return httplib::Server::HandlerResponse::Handled;
        }
        if (is_api_path(request.path) &&
            (request.get_header_value_count("Authorization") != 1 ||
             !authorization_holds_token(request.get_header_value("Authorization"), server->token))) {
            send(response, error_reply(401, "the request needs the service's token: Authorization: Bearer TOKEN"));
            response.set_header("WWW-Authenticate", "Bearer");
            return httplib::Server::HandlerResponse::Handled;
        }
        if (is_api_path(request.path)) response.set_header("Cache-Control", "no-store");
        return httplib::Server::HandlerResponse::Unhandled;
    });

    for (ApiRoute& route : routes) {
        auto handler = [route](const httplib::Request& request, httplib::Response& response) {
            ApiCall call;
            for (std::size_t k = 1; k < request.matches.size(); ++k) call.path_values.push_back(request.matches[k]);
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
