// Times tracekit scale: how soon after its first line it answers, and how
// long 1,000 checks of an ionogram take in a row on one connection. Prints
// the figures; never fails on a slow machine.
//
// Usage: scale_benchmark TRACEKIT [CHECKS]
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <httplib.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <regex>
#include <string>

namespace {

using Clock = std::chrono::steady_clock;

// Starts the service as a child process and reads its first line through a pipe to learn the port
// and token. One HTTP client then times a first request, stores a station, and posts the same
// ionogram again and again. The service is stopped and its folder removed before the figures are
// printed.
constexpr int default_checks = 1000;

const char* const station =
    R"({"name":"BENCHMARK","latitude":-30.5,"longitude":25,"gyrofrequency":1.4,"dip":-60,"sunspot_number":100})";
// The two literals join into one JSON body. Each trace ends at its layer's critical frequency:
// 2.95, 4.2 and 7.5.
const char* const ionogram =
    R"({"time":[1995,6,15,12,0,0],"foE":2.95,"foF1":4.2,"foF2":7.5,"E":[[1.5,105],[2.0,108],[2.95,130]],)"
    R"("F1":[[3.0,180],[4.2,210]],"F2":[[4.3,215],[6.0,250],[7.5,350]]})";

double milliseconds(Clock::duration duration) {
    return std::chrono::duration<double, std::milli>(duration).count();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s TRACEKIT [CHECKS]\n", argv[0]);
        return 2;
    }
    const int checks = argc > 2 ? std::atoi(argv[2]) : default_checks;
    // The service runs in a scratch folder of its own.
    const std::string tracekit = std::filesystem::absolute(argv[1]).string();
    // The process number keeps runs side by side in separate folders.
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("tracekit-scale-benchmark-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    int output[2];
    if (pipe(output) != 0) return 1;
    const pid_t service = fork();
    if (service == 0) {
        dup2(output[1], 1);
        const int log = open("/dev/null", O_WRONLY);
        dup2(log, 2);
        close(output[0]);
        // The program's path was made absolute earlier, since a relative one would no longer lead
        // to it after this.
        if (chdir(folder.c_str()) != 0) _exit(127);
        execl(tracekit.c_str(), tracekit.c_str(), "scale", "BENCH.DAT", static_cast<char*>(nullptr));
        _exit(127);
    }
    // With the parent's copy of the write end open, the read below would never see the end of the
    // pipe if the service died without a line.
    close(output[1]);
    std::string line;
    // Reading byte by byte stops right at the line ending, so the clock is read as soon as the
    // line is whole.
    char c = 0;
    while (read(output[0], &c, 1) == 1 && c != '\n') line += c;
    const Clock::time_point shown = Clock::now();
    std::smatch match;
    if (!std::regex_match(line, match, std::regex("http://127\\.0\\.0\\.1:([0-9]+)/#token=([0-9a-f]+)"))) {
        std::fprintf(stderr, "scale_benchmark: tracekit scale showed \"%s\"\n", line.c_str());
        kill(service, SIGKILL);
        return 1;
    }
    httplib::Client client("127.0.0.1", std::stoi(match[1]));
    client.set_default_headers({{"Authorization", "Bearer " + match[2].str()}});
    client.set_keep_alive(true);
    // Small requests go out at once instead of waiting for earlier data to be acknowledged, which
    // would distort the times.
    client.set_tcp_nodelay(true);
    const httplib::Result first = client.Get("/api/file");
    const Clock::time_point answered = Clock::now();
    client.Put("/api/station", station, "application/json");
    int refused = 0;
    const Clock::time_point start = Clock::now();
    for (int k = 0; k < checks; ++k) {
        const httplib::Result result = client.Post("/api/check", ionogram, "application/json");
        if (!result || result->status != 200) ++refused;
    }
    const Clock::time_point end = Clock::now();
    kill(service, SIGTERM);
    // The folder is removed only after the service has ended and can write nothing more there.
    waitpid(service, nullptr, 0);
    std::filesystem::remove_all(folder);

    std::printf("first request answered %.2f ms after the first line (target: under 100 ms)%s\n",
                milliseconds(answered - shown), first ? "" : ", but it failed");
    // The temporary string behind c_str() lives until the printf call is over.
    std::printf("%d POST /api/check in %.1f ms, %.3f ms each (target: 1,000 under 1 s)%s\n", checks,
                milliseconds(end - start), milliseconds(end - start) / checks,
                refused ? (", " + std::to_string(refused) + " not answered 200").c_str() : "");
    return 0;
}
