// Scratch directories of the tests: made unique, removed after a passing test.
#include "support/temporary_directory.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>
#include <system_error>

namespace tracekit::testing {

TemporaryDirectory::TemporaryDirectory() : owned_(std::make_shared<Owned>()) {
    // mkdtemp writes the unique suffix over the six X's in place, so the pattern is a mutable
    // string and holds the real path afterwards.
    std::string pattern = (std::filesystem::temp_directory_path() / "tracekit-test-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("cannot create a temporary directory from " + pattern + ": " + std::strerror(errno));
    }
    owned_->path = pattern;
}

TemporaryDirectory::Owned::~Owned() {
    if (::testing::Test::HasFailure()) {
        ADD_FAILURE() << "kept the failed test's temporary directory " << path;
        return;
    }
    // The overload with an error code does not throw on a file system error; an exception leaving
    // this destructor would end the whole test program.
    std::error_code error;
    std::filesystem::remove_all(path, error);
    if (error) ADD_FAILURE() << "cannot remove the temporary directory " << path << ": " << error.message();
}

}  // namespace tracekit::testing
