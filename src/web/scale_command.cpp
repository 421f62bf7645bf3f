// The scaling service's start, its serving until a signal, and its end.
#include "web/scale_command.hpp"

#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <cerrno>
#include <cstring>
#include <charconv>
#include <ctime>
#include <fstream>
#include <iterator>
#include <mutex>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "conversion/file_names.hpp"
#include "formats/system_files.hpp"
#include "formats/trace_file_lock.hpp"
#include "web/access_token.hpp"
#include "web/http_service.hpp"
#include "web/scale_api.hpp"
#include "web/scaled_file.hpp"

namespace tracekit {

namespace {

constexpr int status_failed = 1;
constexpr int status_usage_error = 2;
constexpr int highest_port = 65535;
constexpr long signal_poll_nanoseconds = 100'000'000;  // how often the serving thread's end is looked at
constexpr int stop_retry_milliseconds = 10;

const char* const scale_usage =
    "Usage: tracekit scale FILE [--port N]\n"
    "Serves the trace data file FILE (created when missing) for scaling in the\n"
    "browser, on 127.0.0.1 only, at the port N (by default a free one). The first\n"
    "line shown is the page's address with its access token; Ctrl-C ends it.\n";

// A command line the service cannot run.
struct UsageFault : std::runtime_error {
    using std::runtime_error::runtime_error;
};

struct ScaleArguments {
    std::string file;
    int port = 0;
    bool help = false;
};

int read_port(const std::string& text) {
    int port = -1;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), port);
    if (error != std::errc() || end != text.data() + text.size() || port < 0 || port > highest_port) {
        throw UsageFault("the port must be a whole number from 0 to " + std::to_string(highest_port) + ", not \"" +
                         text + "\"");
    }
    return port;
}

ScaleArguments read_scale_arguments(const std::vector<std::string>& arguments) {
    ScaleArguments result;
    bool options_ended = false;
    bool file_given = false;
    for (std::size_t k = 0; k < arguments.size(); ++k) {
        const std::string& argument = arguments[k];
        const bool option = !options_ended && argument.size() > 1 && argument[0] == '-';
        if (!option) {
            if (file_given) throw UsageFault("scale serves one trace data file");
            result.file = argument;
            file_given = true;
        } else if (argument == "--") {
            options_ended = true;
        } else if (argument == "--help" || argument == "-h") {
            result.help = true;
        } else if (argument == "--port") {
            if (k + 1 >= arguments.size()) throw UsageFault("option --port needs a number");
            result.port = read_port(arguments[++k]);
        } else if (argument.rfind("--port=", 0) == 0) {
            result.port = read_port(argument.substr(std::string("--port=").size()));
        } else {
            throw UsageFault("unknown option \"" + argument + "\" for scale");
        }
    }
    if (result.help) return result;
    if (!file_given) throw UsageFault("scale needs a trace data file");
    if (result.file.empty()) throw UsageFault("the trace data file name is empty");
    std::string prx_name;
    if (!derive_prx_file_name(result.file, prx_name)) {
        throw UsageFault("\"" + result.file + "\" is named like a PRX file, not a trace data file");
    }
    return result;
}

// True when the name reaches something on disk that is no regular file (a
// FIFO, a device, a folder): looked at only, so that nothing is opened,
// locked or made for it.
bool reaches_no_regular_file(const std::string& name) {
    struct stat status{};
    return ::stat(name.c_str(), &status) == 0 && !S_ISREG(status.st_mode);
}

// Reads the whole file as it is at the start.
//
//   name     in   FILE as given
//   on_disk  out  its identity and bytes; empty when it is missing
//
// Returns false when it is missing (to be made once the service can start).
// Throws std::runtime_error, with the system's reason, when it cannot be read.
bool read_at_start(const std::string& name, FileOnDisk& on_disk) {
    DiskRead read = read_from_disk(name);
    if (read.outcome == DiskRead::Outcome::missing) return false;
    if (read.outcome == DiskRead::Outcome::not_regular) {
        throw std::runtime_error("\"" + name + "\" is not a regular file");
    }
    if (read.outcome == DiskRead::Outcome::failed) {
        throw std::runtime_error("cannot read \"" + name + "\": " + read.reason);
    }
    on_disk = std::move(read.file);
    return true;
}

// A FILE made empty at the start, removed again when the start fails after
// it, so that a failed start leaves no file of its own behind. Only the file
// made is removed, while it is still that file and empty.
class CreatedFile {
public:
    CreatedFile() = default;
    CreatedFile(const CreatedFile&) = delete;
    CreatedFile& operator=(const CreatedFile&) = delete;
    ~CreatedFile() {
        if (name_.empty()) return;
        struct stat status{};
        if (::stat(name_.c_str(), &status) == 0 && identity_of(status) == identity_ && status.st_size == 0) {
            ::unlink(name_.c_str());
        }
    }

    // Makes the file empty, whole (see write_file_whole), with the lock held.
    // Throws std::runtime_error, with the system's reason, when it cannot.
    void make(const std::string& name, FileOnDisk& on_disk) {
        const std::string problem = write_file_whole(name, "");
        if (!problem.empty()) throw std::runtime_error(problem);
        on_disk.bytes.clear();
        if (!identify_file(name, on_disk.identity)) on_disk.identity = FileIdentity{};
        // Where the file was made: through a link, the file it leads to, not the link.
        name_ = followed_name(name);
        identity_ = on_disk.identity;
    }

    // The start has succeeded: the file stays.
    void keep() { name_.clear(); }

private:
    std::string name_;  // empty when nothing is to be removed
    FileIdentity identity_{};
};

// The last line of the log's note on the file at the end: whether it holds
// what the service last wrote, or another program changed it.
std::string file_at_end(const std::string& name, const FileOnDisk& on_disk) {
    const DiskRead now = read_from_disk(name);
    if (now.outcome == DiskRead::Outcome::read && now.file.identity == on_disk.identity &&
        now.file.bytes == on_disk.bytes) {
        return "stopped; \"" + name + "\" holds every change";
    }
    if (now.outcome == DiskRead::Outcome::missing) {
        return "stopped; \"" + name + "\" was removed by another program since the service last wrote it";
    }
    return "stopped; \"" + name + "\" was changed by another program since this service read it";
}

// The signals that end the service, blocked in every thread so that one
// thread waits for them.
sigset_t ending_signals() {
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    sigaddset(&signals, SIGHUP);
    return signals;
}

// Serves until an ending signal comes or the server stops by itself.
// Returns false when the server failed.
bool serve_until_signal(HttpService& service, const sigset_t& signals) {
    std::atomic<bool> ended{false};
    bool served = false;
    std::thread server([&] {
        served = service.serve();
        ended = true;
    });
    const timespec poll{0, signal_poll_nanoseconds};
    while (!ended) {
        if (sigtimedwait(&signals, nullptr, &poll) > 0) break;
    }
    // A stop that comes before the server has begun to listen does nothing,
    // so it is repeated until the server has ended.
    while (!ended) {
        service.stop();
        std::this_thread::sleep_for(std::chrono::milliseconds(stop_retry_milliseconds));
    }
    server.join();
    return served;
}

int serve_file(const ScaleArguments& arguments, std::ostream& out, std::ostream& err,
               const ProgramSettings& settings) {
    const std::string& name = arguments.file;
    std::mutex log_mutex;
    auto log = [&err, &log_mutex](const std::string& line) {
        std::lock_guard<std::mutex> lock(log_mutex);
        err << "tracekit: " << line << '\n';
        err.flush();
    };

    // Before the lock, whose file is made for writing.
    if (reaches_no_regular_file(name)) {
        log("\"" + name + "\" is not a regular file");
        return status_failed;
    }
    TraceFileLockAttempt attempt = try_lock_trace_file(name);
    if (attempt.outcome == TraceFileLockOutcome::held_by_other) {
        log(name + " is being written by another tracekit");
        return status_failed;
    }
    if (attempt.outcome != TraceFileLockOutcome::taken) {
        log("cannot lock \"" + name + "\": " + attempt.reason);
        return status_failed;
    }
    const TraceFileLock lock = std::move(attempt.lock);

    ScaleState state;
    state.file_name = name;
    state.settings = settings;
    state.log = log;
    use_map_directories(settings, std::make_shared<Fof2MapCache>(), state.file.coefficients);
    const bool exists = read_at_start(name, state.file.on_disk);
    const std::optional<DataFault> refusal = read_scaled_file(state.file.on_disk.bytes, state.file);
    if (refusal) {
        log(name + ": " + refusal->message + "; it is left as it is");
        return status_failed;
    }
    if (state.file.end_markers) {
        log(name + ": end markers follow its last ionogram; the first change leaves them out");
    }
    if (!state.file.ionograms.empty() && !state.file.ionograms.back().complete) {
        // Counted from 1, as the page's list counts them.
        log(name + ": its last ionogram (number " + std::to_string(state.file.ionograms.size()) +
            ") is incomplete; it stays as it is until it is saved again or deleted");
    }

    const std::string token = make_access_token();
    // Blocked from here to the end of the process: a signal that comes while
    // the service ends must not end it by its default action.
    const sigset_t signals = ending_signals();
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    int status = 0;
    {
        HttpService service(token, scale_api_routes(state), arguments.port, log);
        // Made once the port is held, and removed again if the address cannot be shown.
        CreatedFile created;
        if (!exists) created.make(name, state.file.on_disk);
        errno = 0;
        out << "http://127.0.0.1:" << service.port() << "/#token=" << token << '\n';
        out.flush();
        if (!out) throw std::runtime_error("cannot write to standard output: " + system_reason("the output was refused"));
        created.keep();
        log("serving \"" + name + "\" on 127.0.0.1:" + std::to_string(service.port()) + " until Ctrl-C");
        status = serve_until_signal(service, signals) ? 0 : status_failed;
    }
    log(status == 0 ? file_at_end(name, state.file.on_disk) : "the service failed");
    return status;
}

}  // namespace

int run_scale_command(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err,
                      const ProgramSettings& settings) {
    try {
        const ScaleArguments read = read_scale_arguments(arguments);
        if (read.help) {
            out << scale_usage;
            out.flush();
            return 0;
        }
        return serve_file(read, out, err, settings);
    } catch (const UsageFault& fault) {
        err << "tracekit: " << fault.what() << " (tracekit --help shows the usage)\n";
        return status_usage_error;
    } catch (const std::exception& failure) {
        err << "tracekit: " << failure.what() << '\n';
        return status_failed;
    }
}

}  // namespace tracekit
