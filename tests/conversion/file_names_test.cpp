// The names of a run's files: the PRX name derived from a trace data file's, and trimming.
#include "conversion/file_names.hpp"

#include <gtest/gtest.h>

#include <string>

namespace tracekit {
namespace {

// Checks both results of derive_prx_file_name, the returned flag and the output string, then
// trimming on its own.
TEST(FileNames, PrxFileNames) {
    struct Case { const char* trace; const char* prx; };  // prx nullptr: refused
    // Expected names stop at the first dot or blank of the last path component: A.B.C gives A.PRX,
    // but the dot in /tmp/a.b/ION stays. Mixed-case .Prx is accepted; .prx, .PRX and .PRXX are
    // refused.
    const Case cases[] = {
        {"DATA.TXT", "DATA.PRX"},         {"DATA", "DATA.PRX"},
        {"C:\\IONO\\M0115", "C:\\IONO\\M0115.PRX"},
        {"MY FILE", "MY.PRX"},            {"A.B.C", "A.PRX"},
        {"sample.Prx", "sample.PRX"},     {"./data/ION1.DAT", "./data/ION1.PRX"},
        {"/tmp/a.b/ION", "/tmp/a.b/ION.PRX"},
        {"sample.prx", nullptr},          {"SAMPLE.PRX", nullptr},  {"A.PRXX", nullptr},
        {"dir.x/B.prx", nullptr},
    };
    for (const Case& c : cases) {
        // Preset so that a refusal must also leave the output string untouched.
        std::string prx = "unchanged";
        const bool accepted = derive_prx_file_name(c.trace, prx);
        EXPECT_EQ(accepted, c.prx != nullptr) << c.trace;
        EXPECT_EQ(prx, c.prx ? c.prx : "unchanged") << c.trace;
    }
    EXPECT_EQ(trimmed_file_name("  \tION1.DAT  "), "ION1.DAT");
    // With .DAT added the name has 64 characters.
    const std::string long_name(60, 'x');
    EXPECT_EQ(trimmed_file_name(long_name + ".DAT"), long_name + ".DAT") << "names are not cut at 40 characters";
}

}  // namespace
}  // namespace tracekit
