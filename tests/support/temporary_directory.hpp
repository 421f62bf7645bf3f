// Scratch directories of the tests: removed after a passing test, kept after a failing one.
#pragma once

#include <filesystem>
#include <memory>

namespace tracekit::testing {

// A new empty directory under the system's temporary directory. Copies share
// it. When the last copy goes it is removed with all it holds if the running
// test has not failed; if the test has failed it is kept, and one more failure
// message of the test names it.
class TemporaryDirectory {
public:
    TemporaryDirectory();
    const std::filesystem::path& path() const { return owned_->path; }

private:
    struct Owned {
        std::filesystem::path path;
        ~Owned();
    };
    std::shared_ptr<Owned> owned_;
};

}  // namespace tracekit::testing
