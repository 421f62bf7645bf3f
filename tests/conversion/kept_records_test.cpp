// The conversion's bytes held fixed: tests/data/LAYOUTS.DAT converts to LAYOUTS.PRX byte for byte.
//
// The conversion's bytes held fixed. tests/data/LAYOUTS.DAT goes through every
// layout a record can take (made by tools/make_benchmark_file.py --layouts 243),
// and tests/data/LAYOUTS.PRX is what the conversion wrote for it when it was
// kept: every run must give that file again, byte for byte.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "support/examples.hpp"
#include "support/run_tracekit.hpp"

namespace tracekit {
namespace {

using testing::ended_lines;
using testing::read_file;
using testing::run_tracekit;
using testing::RunResult;
using testing::run_options;

const char* const layouts_trace_file = TRACEKIT_SOURCE_DIR "/tests/data/LAYOUTS.DAT";
const char* const layouts_prx_file = TRACEKIT_SOURCE_DIR "/tests/data/LAYOUTS.PRX";
constexpr int layouts_records = 243;

// Where two files part: the first line that differs in each, or nothing
// when they are the same.
std::string first_difference(const std::string& written, const std::string& kept) {
    if (written == kept) return std::string();
    const auto [at, unused] = std::mismatch(written.begin(), written.end(), kept.begin(), kept.end());
    const std::size_t offset = static_cast<std::size_t>(at - written.begin());
    const std::size_t line_start = offset == 0 ? 0 : written.rfind('\n', offset - 1) + 1;
    const auto line_at = [line_start](const std::string& text) {
        const std::size_t end = text.find_first_of("\r\n", line_start);
        return text.substr(line_start, end == std::string::npos ? std::string::npos : end - line_start);
    };
    return "byte " + std::to_string(offset) + " of " + std::to_string(kept.size()) + ", line " +
           std::to_string(std::count(written.begin(), written.begin() + static_cast<long>(line_start), '\n') + 1) +
           "\nwritten: " + line_at(written) + "\nkept:    " + line_at(kept);
}

// The PRX file a run left, or a note that there is none.
std::string prx_file_of(const RunResult& run) {
    const auto found = run.files.find("LAYOUTS.PRX");
    return found == run.files.end() ? std::string("(no LAYOUTS.PRX)") : found->second;
}

TEST(KeptRecords, EveryFormOfTheConversionWritesTheKeptFile) {
    const std::string trace = read_file(layouts_trace_file);
    const std::string kept = read_file(layouts_prx_file);
    ASSERT_FALSE(trace.empty()) << layouts_trace_file;
    ASSERT_GT(std::count(kept.begin(), kept.end(), '\n'), 8 * layouts_records) << layouts_prx_file;

    // The maps change only the predicted foF2, which a record does not hold.
    for (const bool with_maps : {true, false}) {
        SCOPED_TRACE(with_maps ? "with the maps" : "without the maps");
        const RunResult batch =
            run_tracekit("", run_options({"convert", "LAYOUTS.DAT"}, {{"LAYOUTS.DAT", trace}}, with_maps));
        EXPECT_EQ(batch.standard_output,
                  "LAYOUTS.DAT: " + std::to_string(layouts_records) + " records written to LAYOUTS.PRX\n");
        EXPECT_EQ(batch.exit_status, 0);
        EXPECT_EQ(first_difference(prx_file_of(batch), kept), "") << "convert";

        const RunResult dialogue =
            run_tracekit(ended_lines({"1", "LAYOUTS.DAT"}, "\n"), run_options({}, {{"LAYOUTS.DAT", trace}}, with_maps));
        EXPECT_EQ(dialogue.exit_status, 0);
        EXPECT_NE(dialogue.standard_output.find("The PRX file \"LAYOUTS.PRX\" has been created"), std::string::npos);
        EXPECT_EQ(first_difference(prx_file_of(dialogue), kept), "") << "OPTION 1";
    }
}

}  // namespace
}  // namespace tracekit
