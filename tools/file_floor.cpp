// What the system alone charges for the files of a conversion, for
// tools/benchmark.py: the least any conversion of them can cost.
//
// Usage: file_floor OUTPUT_DIRECTORY INPUT BYTES [INPUT BYTES ...]
//
// For each INPUT, as a conversion does it: opens it, reads it whole and
// closes it, then creates OUTPUT_DIRECTORY/NAME (NAME: the input's last
// component with ".floor" after it), writes BYTES bytes to it in pieces of
// 64 KiB and closes it. Exits 1, naming the file, when any of this fails.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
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

// Creates the file called name and writes bytes bytes of buffer to it.
bool write_new(const std::string& name, long long bytes, const std::vector<char>& buffer) {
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
    if (::close(file) != 0 || !written) return fail("write", name);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4 || argc % 2 != 0) {
        std::fprintf(stderr, "usage: file_floor OUTPUT_DIRECTORY INPUT BYTES [INPUT BYTES ...]\n");
        return 2;
    }
    const std::string directory = argv[1];
    std::vector<char> buffer(piece_size, ' ');
    for (int k = 2; k + 1 < argc; k += 2) {
        const std::string input = argv[k];
        const long long bytes = std::atoll(argv[k + 1]);
        const std::size_t slash = input.rfind('/');
        const std::string output = directory + "/" + input.substr(slash == std::string::npos ? 0 : slash + 1) + ".floor";
        if (!read_whole(input, buffer) || !write_new(output, bytes, buffer)) return 1;
    }
    return 0;
}
