#include "support/run_tracekit.hpp"

#include <fcntl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>

namespace tracekit::testing {

namespace fs = std::filesystem;

std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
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

}  // namespace

RunResult run_tracekit(const std::string& input, const RunOptions& options) {
    RunResult result;
    result.directory = result.scratch.path();
    for (const auto& [name, content] : options.files_before) write_file(result.directory / name, content);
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

    const pid_t child = fork();
    if (child < 0) throw std::runtime_error("fork failed");
    if (child == 0) {
        const int in = open(options.input_at_terminal ? terminal.c_str() : input_path.c_str(), O_RDONLY | O_NOCTTY);
        const int out = open(output_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int err = open(error_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (in < 0 || out < 0 || err < 0 || chdir(result.directory.c_str()) != 0) _exit(127);
        dup2(in, 0);
        dup2(out, 1);
        dup2(err, 2);
        execve(argv[0], argv.data(), envp.data());
        _exit(127);
    }
    int status = 0;
    if (waitpid(child, &status, 0) != child) throw std::runtime_error("waitpid failed");
    if (terminal_master >= 0) close(terminal_master);
    result.exit_status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    result.standard_output = read_file(output_path);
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
