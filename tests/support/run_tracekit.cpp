// Running tracekit as a process: its directory, descriptors, deadline and results.
#include "support/run_tracekit.hpp"

#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <random>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace tracekit::testing {

namespace fs = std::filesystem;

std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

void restore_default_signals() {
    sigset_t signals;
    sigemptyset(&signals);
    for (const int signal : {SIGINT, SIGQUIT, SIGTERM, SIGHUP, SIGPIPE, SIGXFSZ}) {
        std::signal(signal, SIG_DFL);
        sigaddset(&signals, signal);
    }
    sigprocmask(SIG_UNBLOCK, &signals, nullptr);
}

void write_file(const fs::path& path, const std::string& content) {
    std::ofstream out(path, std::ios::binary);
    out << content;
    if (!out) throw std::runtime_error("cannot write " + path.string());
}

std::string ended_lines(const std::vector<std::string>& lines, const std::string& ending) {
    std::string text;
    for (const std::string& line : lines) text += line + ending;
    return text;
}

namespace {

// A pseudo-terminal whose input queue already holds `input` followed by the
// end-of-file character, so the program reads it as typed lines and then the
// end of the input. Returns the master's descriptor; `slave` receives the
// terminal's name. The echo is off, so nothing waits to be read on the master.
int typed_terminal(const std::string& input, std::string& slave) {
    const int master = posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) throw std::runtime_error("no pseudo-terminal");
    slave = ptsname(master);
    const int slave_descriptor = open(slave.c_str(), O_RDWR | O_NOCTTY);
    termios modes{};
    if (slave_descriptor < 0 || tcgetattr(slave_descriptor, &modes) != 0) throw std::runtime_error("no terminal modes");
    modes.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    tcsetattr(slave_descriptor, TCSANOW, &modes);
    close(slave_descriptor);
    const std::string queued = input + static_cast<char>(modes.c_cc[VEOF]);
    if (write(master, queued.data(), queued.size()) != static_cast<ssize_t>(queued.size())) {
        throw std::runtime_error("cannot type at the pseudo-terminal");
    }
    return master;
}

// Reads the pipe of standard output until `text` has come (at once when it
// is empty) or the writer has closed it, then closes it. Returns what came.
std::string read_until_reader_leaves(int reader, const std::string& text) {
    std::string taken;
    char buffer[4096];
    while (!text.empty() && taken.find(text) == std::string::npos) {
        const ssize_t got = read(reader, buffer, sizeof buffer);
        if (got <= 0) break;
        taken.append(buffer, static_cast<std::size_t>(got));
    }
    close(reader);
    return taken;
}

// In the child: puts `opened` at `descriptor`, or leaves `descriptor` closed.
void arrange_descriptor(int descriptor, Descriptor arrangement, int opened) {
    if (arrangement == Descriptor::closed) {
        close(descriptor);
        return;
    }
    if (opened < 0) _exit(127);
    dup2(opened, descriptor);
}

// "Suite.Name", the test now running, or "(no test)".
std::string current_test_name() {
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    if (test == nullptr) return "(no test)";
    return std::string(test->test_suite_name()) + "." + test->name();
}

// Kills a run's process group once its deadline passes, unless the run has
// ended first. The run is awaited without being reaped while the watch
// lives, so that its process group cannot have been taken by another.
class Deadline {
public:
    Deadline(pid_t group, int seconds)
        : watcher_([this, group, seconds] {
              std::unique_lock lock(mutex_);
              if (!ended_changed_.wait_for(lock, std::chrono::seconds(seconds), [this] { return ended_; })) {
                  passed_ = true;
                  kill(-group, SIGKILL);
              }
          }) {}
    Deadline(const Deadline&) = delete;
    Deadline& operator=(const Deadline&) = delete;
    ~Deadline() { end(); }

    // Ends the watch; true when the deadline had passed and the group was killed.
    bool end() {
        {
            const std::lock_guard lock(mutex_);
            ended_ = true;
        }
        ended_changed_.notify_all();
        if (watcher_.joinable()) watcher_.join();
        return passed_;
    }

private:
    std::mutex mutex_;
    std::condition_variable ended_changed_;
    bool ended_ = false;
    bool passed_ = false;
    std::thread watcher_;
};

}  // namespace

RunResult run_tracekit(const std::string& input, const RunOptions& options) {
    RunResult result;
    result.directory = result.scratch.path();
    for (const auto& [name, content] : options.files_before) write_file(result.directory / name, content);
    for (const auto& [name, target] : options.links_before) fs::create_symlink(target, result.directory / name);
    if (options.before_start) options.before_start(result.directory);
    const fs::path input_path = result.directory / ".stdin";
    const fs::path output_path = result.directory / ".stdout";
    const fs::path error_path = result.directory / ".stderr";
    write_file(input_path, input);
    std::string terminal;
    const int terminal_master = options.input_at_terminal ? typed_terminal(input, terminal) : -1;

    std::vector<std::string> environment = {"PATH=/usr/bin:/bin", "LC_ALL=C"};
    if (const char* asan = std::getenv("ASAN_OPTIONS")) environment.push_back(std::string("ASAN_OPTIONS=") + asan);
    if (const char* ubsan = std::getenv("UBSAN_OPTIONS")) environment.push_back(std::string("UBSAN_OPTIONS=") + ubsan);
    if (options.with_ursi_maps) environment.push_back(std::string("TRACEKIT_URSI_DIR=") + TRACEKIT_URSI_TEST_DIR);
    for (const auto& [key, value] : options.environment) environment.push_back(key + "=" + value);

    std::vector<std::string> argument_strings = {options.executable.empty() ? TRACEKIT_BINARY : options.executable};
    argument_strings.insert(argument_strings.end(), options.arguments.begin(), options.arguments.end());
    std::vector<char*> argv;
    for (std::string& a : argument_strings) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (std::string& e : environment) envp.push_back(e.data());
    envp.push_back(nullptr);

    const bool output_piped = options.standard_output == Descriptor::pipe;
    int output_pipe[2] = {-1, -1};
    if (output_piped && pipe(output_pipe) != 0) throw std::runtime_error("no pipe");
    // A reader that has gone before the start: no process holds the reading end.
    if (output_piped && options.reader_leaves_after.empty()) {
        close(output_pipe[0]);
        output_pipe[0] = -1;
    }
    std::string input_source = options.input_at_terminal ? terminal : input_path.string();
    if (!options.input_path.empty()) input_source = options.input_path;

    const pid_t child = fork();
    if (child < 0) throw std::runtime_error("fork failed");
    if (child == 0) {
        // A group of its own, which the deadline kills whole; and no run
        // outlives the test that started it.
        setpgid(0, 0);
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        const int in = open(input_source.c_str(), O_RDONLY | O_NOCTTY);
        const int out = output_piped ? output_pipe[1] : open(output_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int err = open(error_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (chdir(result.directory.c_str()) != 0) _exit(127);
        arrange_descriptor(0, options.standard_input, in);
        arrange_descriptor(1, output_piped ? Descriptor::file : options.standard_output, out);
        arrange_descriptor(2, options.standard_error, err);
        // Nothing else stays open: a closed descriptor must not be taken by
        // one this process happened to hold.
        for (int descriptor = 3; descriptor < 256; ++descriptor) close(descriptor);
        restore_default_signals();
        if (options.file_size_limit > 0) {
            // SIGXFSZ stays at its default, as in a shell: the program itself
            // makes a write past the limit fail with EFBIG.
            const rlimit limit{static_cast<rlim_t>(options.file_size_limit),
                               static_cast<rlim_t>(options.file_size_limit)};
            if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(127);
        }
        execve(argv[0], argv.data(), envp.data());
        _exit(127);
    }
    // Also here, so that the group exists before the deadline may need it.
    setpgid(child, child);
    Deadline deadline(child, options.deadline_seconds);
    if (output_piped) close(output_pipe[1]);
    if (output_pipe[0] >= 0) result.standard_output = read_until_reader_leaves(output_pipe[0], options.reader_leaves_after);
    if (options.while_running) options.while_running(child, result.directory);
    siginfo_t ended{};
    while (waitid(P_PID, static_cast<id_t>(child), &ended, WEXITED | WNOWAIT) != 0) {
        if (errno != EINTR) throw std::runtime_error("waitid failed");
    }
    if (deadline.end()) {
        ADD_FAILURE() << current_test_name() << ": " << argument_strings.front() << " was still running after "
                      << options.deadline_seconds << " s; its process group was killed";
    }
    int status = 0;
    rusage usage{};
    if (wait4(child, &status, 0, &usage) != child) throw std::runtime_error("waitpid failed");
    if (terminal_master >= 0) close(terminal_master);
    result.exit_status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    result.killed_by = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    result.peak_memory_kb = usage.ru_maxrss;
    if (!output_piped) result.standard_output = read_file(output_path);
    result.standard_error = read_file(error_path);
    fs::remove(input_path);
    fs::remove(output_path);
    fs::remove(error_path);
    for (const fs::directory_entry& entry : fs::directory_iterator(result.directory)) {
        if (entry.is_regular_file()) result.files[entry.path().filename().string()] = read_file(entry.path());
    }
    return result;
}

}  // namespace tracekit::testing
