// What the system alone charges for the files of a conversion, for
// tools/benchmark.py: the least any conversion of them can cost.
//
// Usage: file_floor [--unsynced] [--threads N] OUTPUT_DIRECTORY INPUT BYTES [INPUT BYTES ...]
//
// For each INPUT, as a conversion does it: opens it, reads it whole and
// closes it, then writes its output whole, as a PRX file is put in place:
// creates .NAME.partial beside OUTPUT_DIRECTORY/NAME (NAME: the input's last
// component with ".floor" after it), writes BYTES bytes to it in pieces of
// 64 KiB, syncs it to the disk, closes it, renames it over NAME and syncs
// OUTPUT_DIRECTORY. With --unsynced it only creates NAME, writes it and
// closes it: the floor of a file that is not kept whole, for comparison.
// With --threads N, N threads take the inputs in turn, as many files are
// converted side by side (1 by default: one after the other).
// Exits 1, naming the file, when any of this fails.
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr std::size_t piece_size = 64 * 1024;

bool fail(const char* what, const std::string& name) {
    std::fprintf(stderr, "file_floor: cannot %s \"%s\": %s\n", what, name.c_str(), std::strerror(errno));
    return false;
}

// Reads the file called name whole into buffer, piece after piece.
bool read_whole(const std::string& name, std::vector<char>& buffer) {
    const int file = ::open(name.c_str(), O_RDONLY);
    if (file < 0) return fail("open", name);
    ssize_t got = 0;
    while ((got = ::read(file, buffer.data(), buffer.size())) > 0) {
    }
    const bool read = got == 0;
    if (::close(file) != 0 || !read) return fail("read", name);
    return true;
}

// Creates the file called name and writes bytes bytes of buffer to it;
// with synced, syncs it before it is closed.
bool write_new(const std::string& name, long long bytes, const std::vector<char>& buffer, bool synced) {
    const int file = ::open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
    if (file < 0) return fail("create", name);
    bool written = true;
    while (written && bytes > 0) {
        const std::size_t piece = bytes < static_cast<long long>(buffer.size()) ? static_cast<std::size_t>(bytes)
                                                                                  : buffer.size();
        const ssize_t put = ::write(file, buffer.data(), piece);
        written = put > 0;
        bytes -= put;
    }
    if (synced && written && ::fsync(file) != 0) return fail("sync", name);
    if (::close(file) != 0 || !written) return fail("write", name);
    return true;
}

// Writes the file called name in directory whole: under .NAME.partial
// beside it, synced, renamed over name, and the directory synced.
bool write_whole(const std::string& directory, const std::string& name, long long bytes,
                 const std::vector<char>& buffer) {
    const std::string partial = directory + "/." + name + ".partial";
    const std::string whole = directory + "/" + name;
    if (!write_new(partial, bytes, buffer, true)) return false;
    if (::rename(partial.c_str(), whole.c_str()) != 0) return fail("rename", partial);
    const int folder = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY);
    if (folder < 0) return fail("open", directory);
    const bool synced = ::fsync(folder) == 0;
    if (::close(folder) != 0 || !synced) return fail("sync", directory);
    return true;
}

// Reads and writes the files from the first of inputs on, every step-th,
// as a conversion does; false, naming the file, when one fails.
//
//   inputs  INPUT and BYTES in turn
bool floor_files(const std::string& directory, const std::vector<std::string>& inputs, std::size_t first,
                 std::size_t step, bool unsynced) {
    std::vector<char> buffer(piece_size, ' ');
    for (std::size_t k = 2 * first; k + 1 < inputs.size(); k += 2 * step) {
        const std::string& input = inputs[k];
        const long long bytes = std::atoll(inputs[k + 1].c_str());
        const std::size_t slash = input.rfind('/');
        const std::string output = input.substr(slash == std::string::npos ? 0 : slash + 1) + ".floor";
        if (!read_whole(input, buffer)) return false;
        const bool written = unsynced ? write_new(directory + "/" + output, bytes, buffer, false)
                                      : write_whole(directory, output, bytes, buffer);
        if (!written) return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    int first = 1;
    const bool unsynced = first < argc && std::strcmp(argv[first], "--unsynced") == 0;
    if (unsynced) ++first;
    long threads = 1;
    if (first + 1 < argc && std::strcmp(argv[first], "--threads") == 0) {
        threads = std::atol(argv[first + 1]);
        first += 2;
    }
    if (threads < 1 || argc - first < 3 || (argc - first) % 2 != 1) {
        std::fprintf(stderr, "usage: file_floor [--unsynced] [--threads N] OUTPUT_DIRECTORY INPUT BYTES "
                             "[INPUT BYTES ...]\n");
        return 2;
    }
    const std::string directory = argv[first];
    const std::vector<std::string> inputs(argv + first + 1, argv + argc);
    const std::size_t step = static_cast<std::size_t>(threads);
    std::atomic<bool> failed{false};
    std::vector<std::thread> workers;
    for (std::size_t t = 1; t < step; ++t) {
        workers.emplace_back([&, t] {
            if (!floor_files(directory, inputs, t, step, unsynced)) failed = true;
        });
    }
    if (!floor_files(directory, inputs, 0, step, unsynced)) failed = true;
    for (std::thread& worker : workers) worker.join();
    return failed ? 1 : 0;
}
