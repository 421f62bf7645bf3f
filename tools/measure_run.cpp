// Runs a command and writes what it cost, for tools/benchmark.py.
//
// Usage: measure_run RESULT_FILE COMMAND [ARGUMENT...]
//
// The command inherits the standard streams. When it ends, RESULT_FILE gets
// one line: CPU seconds (user + system), wall seconds, peak resident memory
// (kB) and exit status (-1 when killed by a signal), from the command's own
// wait4. A small process of its own forks the command, so the peak is the
// command's and not that of whatever started the benchmark: the kernel keeps
// a process's peak across exec.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: measure_run RESULT_FILE COMMAND [ARGUMENT...]\n");
        return 2;
    }
    const auto start = std::chrono::steady_clock::now();
    const pid_t child = fork();
    if (child < 0) {
        std::perror("measure_run: fork");
        return 2;
    }
    if (child == 0) {
        execvp(argv[2], argv + 2);
        std::perror("measure_run: exec");
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    if (wait4(child, &status, 0, &usage) != child) {
        std::perror("measure_run: wait4");
        return 2;
    }
    const std::chrono::duration<double> wall = std::chrono::steady_clock::now() - start;
    const double cpu = double(usage.ru_utime.tv_sec) + double(usage.ru_utime.tv_usec) / 1e6 +
                       double(usage.ru_stime.tv_sec) + double(usage.ru_stime.tv_usec) / 1e6;
    std::FILE* result = std::fopen(argv[1], "w");
    if (result == nullptr) {
        std::perror("measure_run: result file");
        return 2;
    }
    std::fprintf(result, "%.6f %.6f %ld %d\n", cpu, wall.count(), usage.ru_maxrss,
                 WIFEXITED(status) ? WEXITSTATUS(status) : -1);
    return std::fclose(result) == 0 ? 0 : 2;
}
