// Starting, talking to and stopping `tracekit scale` in the tests.
#include "web/running_service.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <regex>
#include <stdexcept>
#include <thread>

#include "support/run_tracekit.hpp"

namespace tracekit::testing {

namespace {

// Runs the service as a child process in its own process group and talks to it over HTTP on the
// loopback address. The constructor forks, then waits for one line on the child's standard output,
// from which it takes the port and token that requests need. Standard error goes to a temporary
// file that stays readable after the process has ended. The process id is the shared state: it is
// positive while there is a child to signal and reap, and -1 once that is done.
constexpr int start_deadline_ms = 20000;  // the sanitizer build starts slowly on a busy machine
constexpr int stop_deadline_ms = 20000;

// Reads one line from a descriptor, up to a deadline.
std::string read_line(int descriptor, int deadline_ms) {
    // Reading byte by byte lets the deadline hold for the whole line, not for each read. At end of
    // file or at the deadline the part read so far is returned, without a mark that it is
    // incomplete.
    std::string line;
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(deadline_ms);
    while (std::chrono::steady_clock::now() < end) {
        pollfd ready{descriptor, POLLIN, 0};
        // The time left may already be negative here, and poll would take a negative timeout as
        // waiting forever, so it is clamped to 0.
        const int left = static_cast<int>(
            std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now()).count());
        if (poll(&ready, 1, left > 0 ? left : 0) <= 0) break;
        char c = 0;
        if (read(descriptor, &c, 1) != 1) break;
        if (c == '\n') return line;
        line += c;
    }
    return line;
}

// Waits for a process to end, up to a deadline. Returns its wait status, or
// -1 when it still runs.
int wait_for(pid_t pid, int deadline_ms) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(deadline_ms);
    for (;;) {
        int status = 0;
        const pid_t done = waitpid(pid, &status, WNOHANG);
        if (done == pid) return status;
        if (std::chrono::steady_clock::now() >= end) return -1;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

}  // namespace

httplib::Headers bearing(const std::string& token) { return {{"Authorization", "Bearer " + token}}; }

RunningService::RunningService(const std::filesystem::path& directory, const std::string& file,
                           const std::vector<std::string>& extra, long long file_size_limit) {
    // A name of its own for each service: two services of one test share a directory.
    std::string error_template =
        (directory.parent_path() / (directory.filename().string() + ".scale-stderr-XXXXXX")).string();
    // mkstemp replaces the X's in the string itself, so error_template holds the real name
    // afterwards. The file lies beside the service's directory, not in it.
    const int made = mkstemp(error_template.data());
    if (made < 0) throw std::runtime_error("cannot make a file for the service's standard error: " + error_template);
    close(made);
    error_path_ = error_template;
    std::vector<std::string> arguments = {TRACEKIT_BINARY, "scale", file};
    arguments.insert(arguments.end(), extra.begin(), extra.end());
    std::vector<char*> argv;
    // These pointers lead into the strings of arguments, which must not change or grow until
    // execve has run.
    for (std::string& a : arguments) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> environment = {"PATH=/usr/bin:/bin", "LC_ALL=C"};
    for (const char* name : {"ASAN_OPTIONS", "UBSAN_OPTIONS"}) {
        if (const char* value = std::getenv(name)) environment.push_back(std::string(name) + "=" + value);
    }
    std::vector<char*> envp;
    for (std::string& e : environment) envp.push_back(e.data());
    envp.push_back(nullptr);

    int output[2] = {-1, -1};
    if (pipe(output) != 0) throw std::runtime_error("no pipe");
    pid = fork();
    if (pid < 0) throw std::runtime_error("fork failed");
    if (pid == 0) {
        // Parent and child both set the group, so it exists whichever runs first, and kill_now can
        // rely on it.
        setpgid(0, 0);
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        const int in = open("/dev/null", O_RDONLY);
        // Opened before chdir, so that a relative path still means the same file.
        const int err = open(error_path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (chdir(directory.c_str()) != 0) _exit(127);
        dup2(in, 0);
        dup2(output[1], 1);
        dup2(err, 2);
        for (int descriptor = 3; descriptor < 256; ++descriptor) close(descriptor);
        restore_default_signals();
        if (file_size_limit > 0) {
            const rlimit limit{static_cast<rlim_t>(file_size_limit), static_cast<rlim_t>(file_size_limit)};
            if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(127);
        }
        execve(argv[0], argv.data(), envp.data());
        // Reached only when execve fails; _exit leaves the test process's exit handlers and copied
        // buffers alone.
        _exit(127);
    }
    setpgid(pid, pid);
    // While the parent held this end open, a child that died early would give no end of file, and
    // read_line would wait out its whole deadline.
    close(output[1]);
    first_line = read_line(output[0], start_deadline_ms);
    close(output[0]);
    std::smatch match;
    static const std::regex address("http://127\\.0\\.0\\.1:([0-9]+)/#token=([0-9a-f]+)");
    if (std::regex_match(first_line, match, address)) {
        port = std::stoi(match[1]);
        token = match[2];
    }
}

RunningService::~RunningService() {
    if (pid > 0) kill_now();
    std::error_code ignored;
    std::filesystem::remove(error_path_, ignored);
}

httplib::Client& RunningService::client() {
    // Made at the first request, since the port and token must be known by then, and reused so
    // that later requests can share its connection.
    if (!client_) {
        client_ = std::make_unique<httplib::Client>("127.0.0.1", port);
        client_->set_default_headers(bearing(token));
        client_->set_keep_alive(true);
        client_->set_tcp_nodelay(true);
        client_->set_connection_timeout(10);
        client_->set_read_timeout(30);
    }
    return *client_;
}

httplib::Client RunningService::bare_client() const {
    httplib::Client client("127.0.0.1", port);
    client.set_connection_timeout(10);
    client.set_read_timeout(30);
    return client;
}

httplib::Result RunningService::get(const std::string& path, const httplib::Headers& headers) {
    return client().Get(path, headers);
}
httplib::Result RunningService::put(const std::string& path, const std::string& body,
                                    const httplib::Headers& headers) {
    return client().Put(path, headers, body, "application/json");
}
httplib::Result RunningService::post(const std::string& path, const std::string& body,
                                     const httplib::Headers& headers) {
    return client().Post(path, headers, body, "application/json");
}
httplib::Result RunningService::del(const std::string& path, const httplib::Headers& headers) {
    return client().Delete(path, headers);
}

int RunningService::stop() {
    if (pid <= 0) return exit_status_;
    kill(pid, SIGTERM);
    const int status = wait_for(pid, stop_deadline_ms);
    if (status == -1) {
        ADD_FAILURE() << "tracekit scale did not end within " << stop_deadline_ms << " ms of SIGTERM";
        kill_now();
        return -1;
    }
    // The process has been reaped and its id may be reused, so neither the destructor nor a second
    // stop may signal it.
    pid = -1;
    exit_status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return exit_status_;
}

void RunningService::kill_now() {
    if (pid <= 0) return;
    // The negative id signals the whole group, including processes the service may have started in
    // it.
    kill(-pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    pid = -1;
}

std::string RunningService::standard_error() const { return read_file(error_path_); }

}  // namespace tracekit::testing
