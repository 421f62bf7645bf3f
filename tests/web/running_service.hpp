// A running `tracekit scale` for the tests: started in a directory of the
// test's, talked to over HTTP with its token, and stopped as a user stops it.
#pragma once

#include <sys/types.h>

#include <httplib.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace tracekit::testing {

class RunningService {
public:
    // Starts `tracekit scale FILE` (and `extra` arguments) in `directory` and
    // waits for its first line, up to a deadline. Fails the test when the
    // line does not come or is not the address with a token. A
    // file_size_limit above 0 (bytes) makes writes beyond it fail as on a
    // full disk (RLIMIT_FSIZE, SIGXFSZ left at its default as a shell leaves it).
    RunningService(const std::filesystem::path& directory, const std::string& file,
                 const std::vector<std::string>& extra = {}, long long file_size_limit = 0);
    // Kills the service's process group if it still runs.
    ~RunningService();
    RunningService(const RunningService&) = delete;
    RunningService& operator=(const RunningService&) = delete;

    bool started() const { return port > 0; }

    // A request with the token (and any headers given), nothing else changed.
    httplib::Result get(const std::string& path, const httplib::Headers& headers = {});
    httplib::Result put(const std::string& path, const std::string& body, const httplib::Headers& headers = {});
    httplib::Result post(const std::string& path, const std::string& body, const httplib::Headers& headers = {});
    httplib::Result del(const std::string& path, const httplib::Headers& headers = {});

    // A client of the service with no token: for the tests of who may talk to it.
    httplib::Client bare_client() const;

    // Sends SIGTERM and waits for the end, up to a deadline (then kills it).
    // Returns the exit status, -1 when it did not exit by itself.
    int stop();

    // Sends SIGKILL and reaps the service.
    void kill_now();

    // What the service wrote to standard error so far.
    std::string standard_error() const;

    std::string first_line;  // the address it showed
    int port = 0;
    std::string token;
    pid_t pid = -1;

private:
    httplib::Client& client();
    std::unique_ptr<httplib::Client> client_;  // one connection, kept alive from request to request
    std::filesystem::path error_path_;
    int exit_status_ = -1;
};

// The headers that carry a token.
httplib::Headers bearing(const std::string& token);

}  // namespace tracekit::testing
