// One file on several threads against one thread: the same records, outcome, failure and months without a map.
//
// Chunks are made small, from one byte up, so that the places where the file
// is cut fall on every line: before and after a faulty ionogram, at a time
// line that ends the data, inside a guess that fails.
#include "conversion/parallel_conversion.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <ios>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "conversion/file_conversion.hpp"
#include "formats/text_lines.hpp"
#include "support/examples.hpp"
#include "support/run_tracekit.hpp"
#include "support/stream_buffers.hpp"
#include "support/temporary_directory.hpp"
#include "support/threaded_conversion.hpp"

namespace tracekit {
namespace {

using testing::ended_lines;
using testing::joined;
using testing::Converted;
using testing::PiecesBuffer;

// How a stream is read in a case.
struct Reading {
    std::size_t piece = 0;                        // 0: an istringstream, which gives all at once
    std::size_t fails_at = std::string::npos;  // characters given before the stream fails
};

// The run's maps: January to June only, every month looked for.
struct Maps {
    testing::TemporaryDirectory directory;
    ProgramSettings settings;
    std::shared_ptr<Fof2MapCache> cache = std::make_shared<Fof2MapCache>();
    Maps() {
        for (int month = 1; month <= 6; ++month) {
            const std::string map = "URSI" + std::to_string(month + 10) + ".ASC";
            std::filesystem::copy_file(std::string(TRACEKIT_URSI_TEST_DIR) + "/" + map, directory.path() / map);
        }
        settings.ursi_fallback_directory = directory.path().string();
        Fof2CoefficientStore lookup;
        use_map_directories(settings, cache, lookup);
        lookup.primary_directory = "/nonexistent/tracekit-ursi";
        look_for_every_fof2_map(lookup);
    }
};

// Converts a file held in memory on `threads` threads (1: the conversion of
// one thread, convert_open_trace_file) in chunks of chunk_bytes.
Converted convert(const std::string& text, const Reading& reading, const Maps& maps, bool dry_run, int threads,
                  std::size_t chunk_bytes) {
    std::istringstream whole(text);
    PiecesBuffer pieces(text, reading.piece == 0 ? text.size() + 1 : reading.piece, reading.fails_at);
    std::istream in_pieces(&pieces);
    std::istream& trace_file = reading.piece == 0 && reading.fails_at == std::string::npos
                                   ? static_cast<std::istream&>(whole)
                                   : in_pieces;
    return testing::convert_on_threads(trace_file, dry_run, threads, chunk_bytes, maps.settings, maps.cache);
}

// An ionogram block with its time line set to a day of a month.
std::vector<std::string> in_month(std::vector<std::string> block, int month, int day) {
    char time_line[32];
    std::snprintf(time_line, sizeof time_line, " 1995%5d%5d%s", month, day, block.front().substr(15).c_str());
    block.front() = time_line;
    return block;
}

// The k-th ionogram of the generated files, in changing months.
std::vector<std::string> ionogram(int k) {
    return in_month(k % 2 ? testing::later_ionogram_lines : testing::example_ionogram_lines, (k * 5) % 12 + 1,
                    1 + k % 28);
}

// A file of `count` ionograms; at `special` the block `other` stands in
// place of that ionogram (and the file ends there when `ends`).
std::string generated(int count, int special = -1, const std::vector<std::string>& other = {}, bool ends = false) {
    std::vector<std::string> lines = testing::example_header_lines;
    for (int k = 0; k < count; ++k) {
        if (k == special) {
            lines = joined(lines, other);
            if (ends) break;
        } else {
            lines = joined(lines, ionogram(k));
        }
    }
    return ended_lines(lines, "\r\n");
}

// The example ionogram with its foF1 line written as whole numbers, with
// items after the value (which the reading ignores): it looks like a time
// line after an end line, so a chunk may be guessed to begin there.
std::vector<std::string> with_time_like_fof1() {
    std::vector<std::string> block = testing::example_ionogram_lines;
    block[6] = "    5    0    0";
    return block;
}

// The example ionogram with an F2 trace too long for any small chunk: 150
// points written over two lines each, all on the trace (the first points
// lie below foF1, which F2 allows).
std::vector<std::string> with_long_f2_trace() {
    std::vector<std::string> block(testing::example_ionogram_lines.begin(),
                                   testing::example_ionogram_lines.begin() + 10);
    block.push_back("   11.000");
    for (int k = 0; k < 150; ++k) {
        char frequency[16];
        std::snprintf(frequency, sizeof frequency, "%9.3f", 3.5 + 0.05 * k);
        block.push_back(frequency);
        block.push_back("  300.000");
    }
    block.push_back("   END");
    return block;
}

std::vector<std::string> first_lines(const std::vector<std::string>& block, std::size_t count) {
    return std::vector<std::string>(block.begin(), block.begin() + static_cast<std::ptrdiff_t>(count));
}

struct Case {
    const char* name;
    std::string text;
    Reading reading{};
};

std::vector<Case> cases() {
    const std::string clean = generated(40);
    const std::string layouts = testing::read_file(TRACEKIT_SOURCE_DIR "/tests/data/LAYOUTS.DAT");
    const std::size_t long_line = longest_line_length + 1;
    std::vector<std::string> overlong = testing::example_ionogram_lines;
    overlong[3] = std::string(long_line, ' ');
    return {
        {"every ionogram converts", clean},
        {"fault in the first ionogram", generated(40, 0, testing::faulty_ionogram_lines)},
        {"fault in a middle ionogram", generated(40, 21, testing::faulty_ionogram_lines)},
        {"fault in the last ionogram", generated(40, 39, testing::faulty_ionogram_lines)},
        {"a middle ionogram followed by the end", generated(40, 20, testing::faulty_ionogram_lines, true)},
        {"ends inside the F1 points", generated(30, 29, first_lines(testing::example_ionogram_lines, 8), true)},
        {"ends between a frequency and its height",
         generated(30, 29, joined(first_lines(testing::example_ionogram_lines, 2), {"    1.500"}), true)},
        {"ends without the last line end", clean.substr(0, clean.size() - 2)},
        {"a blank time line ends the data", generated(30, 17, {""})},
        {"a foF1 line that looks like a time line", generated(30, 9, with_time_like_fof1())},
        {"an ionogram longer than the longest chunk", generated(30, 12, with_long_f2_trace()), {7}},
        {"read in small pieces", clean, {100}},
        {"a stream that fails inside a line", clean, {100, 5000}},
        {"a stream that fails where a chunk may begin", clean, {100, clean.find(" 1995", 3000)}},
        {"a stream that fails after a fault", generated(40, 3, testing::faulty_ionogram_lines), {100, 6000}},
        {"a line longer than any reader takes", generated(30, 15, overlong)},
        {"a station constants error", ended_lines({"STATION", "  999.000"}, "\r\n") + clean},
        {"only the station lines", ended_lines(testing::example_header_lines, "\r\n")},
        {"every layout of a record", layouts},
    };
}

TEST(ParallelConversion, OneFileOnThreadsAsOnOneThread) {
    const Maps maps;
    for (const Case& c : cases()) {
        for (const bool dry_run : {false, true}) {
            const Converted one_thread = convert(c.text, c.reading, maps, dry_run, 1, 0);
            for (const int threads : {2, 5}) {
                for (const std::size_t chunk_bytes : {1, 40, 250, 600, 2000, 1 << 20}) {
                    SCOPED_TRACE(std::string(c.name) + (dry_run ? ", dry run" : "") + ", " +
                                 std::to_string(threads) + " threads, chunks of " + std::to_string(chunk_bytes));
                    EXPECT_EQ(convert(c.text, c.reading, maps, dry_run, threads, chunk_bytes), one_thread);
                }
            }
        }
    }
}

// The cases are what they say: each ends as its name says on one thread.
TEST(ParallelConversion, TheCasesEndAsNamed) {
    const Maps maps;
    struct Expected {
        int records;
        const char* message;  // of the fault; empty for none
        const char* thrown;   // the start of what is thrown; empty for nothing
    };
    const Expected expected[] = {
        {40, "", ""},
        {0, " E TRACE DATA ERROR!", ""},
        {21, " E TRACE DATA ERROR!", ""},
        {39, " E TRACE DATA ERROR!", ""},
        {20, " E TRACE DATA ERROR!", ""},
        {29, " F1 TRACE DATA ERROR!", ""},
        {29, " E TRACE DATA ERROR!", ""},
        {40, "", ""},
        {17, "", ""},
        {30, "", ""},
        {30, "", ""},
        {40, "", ""},
        {23, "", "cannot read line "},
        {15, "", "cannot read line "},
        {3, " E TRACE DATA ERROR!", ""},
        {15, "", "line "},
        {0, " STATION CONSTANTS ERROR in your f-h' data file!", ""},
        {0, "", ""},
        {0, "", ""},
    };
    const std::vector<Case> all = cases();
    ASSERT_EQ(all.size(), std::size(expected));
    for (std::size_t k = 0; k < all.size(); ++k) {
        SCOPED_TRACE(all[k].name);
        const Converted one_thread = convert(all[k].text, all[k].reading, maps, false, 1, 0);
        if (std::string(all[k].name) == "every layout of a record") {
            EXPECT_EQ(one_thread.prx, testing::read_file(TRACEKIT_SOURCE_DIR "/tests/data/LAYOUTS.PRX"));
            continue;
        }
        EXPECT_EQ(one_thread.records, expected[k].records);
        EXPECT_EQ(one_thread.message, expected[k].message);
        EXPECT_EQ(one_thread.thrown.rfind(expected[k].thrown, 0), 0u) << one_thread.thrown;
        EXPECT_EQ(one_thread.thrown.empty(), std::string(expected[k].thrown).empty()) << one_thread.thrown;
    }
    // Months met without a map, in the order met.
    const Converted clean = convert(all[0].text, {}, maps, false, 1, 0);
    EXPECT_EQ(clean.missing_maps, (std::vector<int>{11, 9, 7, 12, 10, 8}));
}

}  // namespace
}  // namespace tracekit
