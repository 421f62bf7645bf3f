// convert -j: files converted side by side give what one at a time gives.
//
// The same files, the same lines in the same order, the same notices and the
// same exit status as one at a time.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "cli/batch_conversion.hpp"
#include "cli/batch_files.hpp"
#include "conversion/parallel_conversion.hpp"
#include "support/examples.hpp"
#include "support/run_tracekit.hpp"
#include "support/temporary_directory.hpp"

namespace tracekit {
namespace {

using testing::ended_lines;
using testing::read_file;
using testing::run_tracekit;
using testing::RunResult;
using testing::run_options;

// An ionogram block with its time line set to a day of a month.
std::vector<std::string> block_in_month(std::vector<std::string> block, int month, int day) {
    char time_line[32];
    std::snprintf(time_line, sizeof time_line, " 1995%5d%5d%s", month, day, block.front().substr(15).c_str());
    block.front() = time_line;
    return block;
}

// Forty trace data files of one to eleven ionograms in changing months, some
// stopping at a data error or cut short, one that does not exist, one large,
// and the maps of January to June only in the working directory, so that the
// months without a map are named as the files meet them.
struct Batch {
    std::map<std::string, std::string> files;
    std::vector<std::string> names;
};

Batch many_files() {
    Batch batch;
    for (int k = 0; k < 40; ++k) {
        char name[16];
        std::snprintf(name, sizeof name, "F%02d.DAT", k);
        batch.names.push_back(name);
        if (k == 17) continue;  // found nowhere
        std::vector<std::string> lines = testing::example_header_lines;
        for (int i = 0; i <= (k * 7) % 11; ++i) {
            const int month = (k * 5 + i * 3) % 12 + 1;
            lines = testing::joined(lines, block_in_month(i % 2 ? testing::later_ionogram_lines
                                                                : testing::example_ionogram_lines,
                                                          month, 1 + (k + i) % 28));
        }
        if (k % 9 == 4) lines = testing::joined(lines, testing::faulty_ionogram_lines);
        if (k % 13 == 6) lines.pop_back();
        batch.files[name] = ended_lines(lines, "\r\n");
    }
    batch.files["F05.DAT"] = read_file(TRACEKIT_SOURCE_DIR "/tests/data/LAYOUTS.DAT");
    for (int month = 1; month <= 6; ++month) {
        const std::string map = "URSI" + std::to_string(month + 10) + ".ASC";
        batch.files[map] = read_file(std::string(TRACEKIT_URSI_TEST_DIR) + "/" + map);
    }
    return batch;
}

TEST(ParallelConversion, SameFilesAndLinesAsOneAtATime) {
    const Batch batch = many_files();
    for (const std::vector<std::string>& form :
         {std::vector<std::string>{"convert"}, {"convert", "--json"}, {"convert", "--dry-run"}}) {
        std::string shown;
        for (const std::string& word : form) shown += word + " ";
        std::vector<std::string> one_at_a_time = form;
        one_at_a_time.insert(one_at_a_time.end(), {"-j", "1"});
        one_at_a_time.insert(one_at_a_time.end(), batch.names.begin(), batch.names.end());
        const RunResult reference = run_tracekit("", run_options(one_at_a_time, batch.files));
        ASSERT_EQ(reference.exit_status, 1) << shown << "some files fail";
        ASSERT_NE(reference.standard_error.find("no URSI map for July"), std::string::npos) << reference.standard_error;

        for (const std::vector<std::string>& jobs :
             {std::vector<std::string>{"-j", "8"}, {"--jobs=3"}, {"-j40"}, {}}) {
            std::vector<std::string> arguments = form;
            arguments.insert(arguments.end(), jobs.begin(), jobs.end());
            arguments.insert(arguments.end(), batch.names.begin(), batch.names.end());
            const RunResult run = run_tracekit("", run_options(arguments, batch.files));
            SCOPED_TRACE(shown + (jobs.empty() ? "(every core)" : jobs.front()));
            EXPECT_EQ(run.standard_output, reference.standard_output);
            EXPECT_EQ(run.standard_error, reference.standard_error);
            EXPECT_EQ(run.exit_status, reference.exit_status);
            EXPECT_EQ(run.files, reference.files);
        }
    }
}

// What a thread keeps from file to file (the coefficient store, the texts of
// the fields) leaves each file as it would be converted alone.
TEST(ParallelConversion, EveryFileAsConvertedAlone) {
    const Batch batch = many_files();
    std::vector<std::string> arguments = {"convert", "-j", "1"};
    arguments.insert(arguments.end(), batch.names.begin(), batch.names.end());
    const RunResult together = run_tracekit("", run_options(arguments, batch.files));
    const std::vector<std::string> prx_names = prx_file_names(batch.names);
    int compared = 0;
    for (std::size_t k = 0; k < batch.names.size(); ++k) {
        const auto written = together.files.find(prx_names[k]);
        if (written == together.files.end()) continue;
        const RunResult alone = run_tracekit("", run_options({"convert", batch.names[k]}, batch.files));
        const auto expected = alone.files.find(prx_names[k]);
        ASSERT_NE(expected, alone.files.end()) << batch.names[k];
        EXPECT_EQ(written->second, expected->second) << batch.names[k];
        ++compared;
    }
    EXPECT_EQ(compared, 39) << "every file that exists is converted";
}

// A generated file of `count` ionograms (June 1995, every five minutes) with
// the lines of `other` in place of ionogram `at` (and the file ending there
// when `ends`): large enough for several chunks.
std::string large_file(int count, int at = -1, const std::vector<std::string>& other = {}, bool ends = false) {
    const std::string whole = testing::generated_trace_file(count);
    if (at < 0) return whole;
    const std::size_t header = ended_lines(testing::example_header_lines, "\r\n").size();
    const std::size_t block = ended_lines(testing::example_ionogram_lines, "\r\n").size();
    const std::size_t start = header + block * static_cast<std::size_t>(at);
    return whole.substr(0, start) + ended_lines(other, "\r\n") + (ends ? "" : whole.substr(start + block));
}

// One file on every core: what -j 1 gives, byte for byte, in every way a
// file can end, with maps and notices as -j 1 meets them.
TEST(ParallelConversion, OneLargeFileOnEveryCoreAsOnOne) {
    const int count = 4000;
    std::vector<std::string> cut_ionogram(testing::example_ionogram_lines.begin(),
                                          testing::example_ionogram_lines.begin() + 8);
    const std::string june_map = read_file(std::string(TRACEKIT_URSI_TEST_DIR) + "/URSI16.ASC");
    const std::string malformed_map = june_map.substr(0, june_map.size() / 2);
    struct Case {
        const char* name;
        std::map<std::string, std::string> files;
        bool with_maps;
    };
    const Case cases[] = {
        {"every ionogram converts", {{"BIG.DAT", large_file(count)}}, true},
        {"without maps", {{"BIG.DAT", large_file(count)}}, false},
        {"fault in the first ionogram", {{"BIG.DAT", large_file(count, 0, testing::faulty_ionogram_lines)}}, true},
        {"fault in a middle ionogram", {{"BIG.DAT", large_file(count, 2345, testing::faulty_ionogram_lines)}}, true},
        {"fault in the last ionogram",
         {{"BIG.DAT", large_file(count, count - 1, testing::faulty_ionogram_lines)}}, true},
        {"ends inside an ionogram", {{"BIG.DAT", large_file(count, 3001, cut_ionogram, true)}}, true},
        {"a malformed map of its month", {{"BIG.DAT", large_file(count)}, {"URSI16.ASC", malformed_map}}, true},
        {"a malformed map of another month",
         {{"BIG.DAT", large_file(count)}, {"URSI11.ASC", malformed_map}}, true},
        {"an earlier PRX file", {{"BIG.DAT", large_file(count, 2345, testing::faulty_ionogram_lines)},
                                 {"BIG.PRX", "earlier\r\n"}}, true},
    };
    for (const Case& c : cases) {
        for (const std::vector<std::string>& form :
             {std::vector<std::string>{"convert"}, {"convert", "--json"}, {"convert", "--dry-run"}}) {
            std::vector<std::string> one_core = form;
            one_core.insert(one_core.end(), {"-j", "1", "BIG.DAT"});
            const RunResult reference = run_tracekit("", run_options(one_core, c.files, c.with_maps));
            for (const std::vector<std::string>& jobs : {std::vector<std::string>{"-j", "4"}, {}}) {
                SCOPED_TRACE(std::string(c.name) + ", " + form.back() + (jobs.empty() ? ", every core" : ", -j 4"));
                std::vector<std::string> arguments = form;
                arguments.insert(arguments.end(), jobs.begin(), jobs.end());
                arguments.push_back("BIG.DAT");
                const RunResult run = run_tracekit("", run_options(arguments, c.files, c.with_maps));
                EXPECT_EQ(run.standard_output, reference.standard_output);
                EXPECT_EQ(run.standard_error, reference.standard_error);
                EXPECT_EQ(run.exit_status, reference.exit_status);
                EXPECT_TRUE(run.files == reference.files) << "the files differ";
            }
        }
    }
    // The cases are what they say.
    const RunResult middle =
        run_tracekit("", run_options({"convert", "BIG.DAT"}, cases[3].files, true));
    EXPECT_EQ(middle.standard_output,
              "BIG.DAT: E TRACE DATA ERROR! Line " + std::to_string(2 + 2345 * 15 + 4) +
                  " of the trace data file:     3.100  120.000\n");
    const RunResult malformed = run_tracekit("", run_options({"convert", "BIG.DAT"}, cases[6].files, true));
    EXPECT_EQ(malformed.exit_status, 1);
    EXPECT_EQ(malformed.files.count("BIG.PRX"), 0u);
    const RunResult other_month = run_tracekit("", run_options({"convert", "BIG.DAT"}, cases[7].files, true));
    EXPECT_EQ(other_month.exit_status, 0) << other_month.standard_error;
}

// Fewer files than jobs: each large file on its share of the threads, with
// what -j 1 gives, where files end with a fault, cut short or whole.
TEST(ParallelConversion, FewLargeFilesOnTheirShareOfTheCores) {
    const int count = 4000;
    std::vector<std::string> cut_ionogram(testing::example_ionogram_lines.begin(),
                                          testing::example_ionogram_lines.begin() + 8);
    const std::map<std::string, std::string> files = {
        {"A.DAT", large_file(count, 2345, testing::faulty_ionogram_lines)},
        {"B.DAT", large_file(count, 3001, cut_ionogram, true)},
        {"C.DAT", ended_lines(testing::joined(testing::example_header_lines, testing::example_ionogram_lines),
                              "\r\n")},
        {"D.DAT", large_file(count)},
    };
    const std::vector<std::string> names = {"A.DAT", "B.DAT", "C.DAT", "D.DAT"};
    for (const std::vector<std::string>& form :
         {std::vector<std::string>{"convert"}, {"convert", "--json"}, {"convert", "--dry-run"}}) {
        std::vector<std::string> one_core = form;
        one_core.insert(one_core.end(), {"-j", "1"});
        one_core.insert(one_core.end(), names.begin(), names.end());
        const RunResult reference = run_tracekit("", run_options(one_core, files, true));
        ASSERT_EQ(reference.exit_status, 1) << form.back() << ": A and B stop at an error";
        for (const std::vector<std::string>& jobs :
             {std::vector<std::string>{"-j", "8"}, {"-j", "13"}, {"-j", "4"}, {}}) {
            SCOPED_TRACE(form.back() + (jobs.empty() ? ", every core" : ", -j " + jobs.back()));
            std::vector<std::string> arguments = form;
            arguments.insert(arguments.end(), jobs.begin(), jobs.end());
            arguments.insert(arguments.end(), names.begin(), names.end());
            const RunResult run = run_tracekit("", run_options(arguments, files, true));
            EXPECT_EQ(run.standard_output, reference.standard_output);
            EXPECT_EQ(run.standard_error, reference.standard_error);
            EXPECT_EQ(run.exit_status, reference.exit_status);
            EXPECT_TRUE(run.files == reference.files) << "the files differ";
        }
    }
}

TEST(ParallelConversion, ThreadsOfEachFileShareTheCores) {
    struct Case {
        int jobs;
        int cores;
        std::size_t side_by_side;
        int threads;
    };
    const Case cases[] = {
        {15, 15, 1, 15}, {15, 15, 2, 7}, {15, 15, 3, 5}, {15, 15, 15, 1}, {4, 15, 1, 4},
        {4, 15, 2, 2},   {64, 8, 1, 8},  {64, 8, 3, 2},  {1, 15, 1, 1},   {0, 15, 1, 1},
        {15, 1, 1, 1},   {4096, 4, 1, 4}, {15, 15, 0, 15},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(threads_per_file(c.jobs, c.cores, c.side_by_side), c.threads)
            << c.jobs << " jobs, " << c.cores << " cores, " << c.side_by_side << " files";
    }
}

// Every layout a record can take, written by the conversion of one file on
// several threads as by one: the ionograms of the layouts file twice over
// (larger than a chunk, which alone would convert on one thread) give its
// PRX file twice over.
TEST(ParallelConversion, LayoutsFileOnEveryCore) {
    const std::string layouts = read_file(TRACEKIT_SOURCE_DIR "/tests/data/LAYOUTS.DAT");
    const std::size_t station_lines = layouts.find('\n', layouts.find('\n') + 1) + 1;
    const std::string ionograms = layouts.substr(station_lines);
    // The blank line after its last ionogram ends the data: the first copy goes without it.
    ASSERT_EQ(ionograms.substr(ionograms.size() - 4), "\r\n\r\n");
    const std::string twice = layouts.substr(0, station_lines) + ionograms.substr(0, ionograms.size() - 2) + ionograms;
    ASSERT_GT(twice.size(), default_chunk_bytes);
    const std::string prx = read_file(TRACEKIT_SOURCE_DIR "/tests/data/LAYOUTS.PRX");
    for (const char* jobs : {"2", "8"}) {
        const RunResult run =
            run_tracekit("", run_options({"convert", "-j", jobs, "TWICE.DAT"}, {{"TWICE.DAT", twice}}, true));
        ASSERT_EQ(run.exit_status, 0) << run.standard_error;
        EXPECT_TRUE(run.files.at("TWICE.PRX") == prx + prx) << jobs;
    }
}

TEST(ParallelConversion, NumberOfJobsIsAWholeNumberFromOne) {
    const std::map<std::string, std::string> files = {
        {"A.DAT",
         ended_lines(testing::joined(testing::example_header_lines, testing::example_ionogram_lines), "\r\n")}};
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{"convert", "-j", "0", "A.DAT"}, {"convert", "-j", "x", "A.DAT"},
          {"convert", "-j-1", "A.DAT"}, {"convert", "--jobs=", "A.DAT"}, {"convert", "-j", "99999", "A.DAT"},
          {"convert", "-j", "4097", "A.DAT"},
          {"convert", "A.DAT", "-j"}, {"plot", "-j", "2", "A.DAT"}}) {
        const RunResult run = run_tracekit("", run_options(arguments, files));
        SCOPED_TRACE(arguments[1] + " " + arguments[2]);
        EXPECT_EQ(run.exit_status, 2);
        EXPECT_EQ(run.standard_output, "");
        EXPECT_EQ(run.files, files);
        EXPECT_EQ(run.standard_error.rfind("tracekit: ", 0), 0u) << run.standard_error;
    }
    // The two ends of the range are taken.
    for (const char* jobs : {"1", "4096"}) {
        const RunResult run = run_tracekit("", run_options({"convert", "--jobs", jobs, "A.DAT"}, files));
        EXPECT_EQ(run.standard_output, "A.DAT: 1 record written to A.PRX\n") << jobs;
        EXPECT_EQ(run.exit_status, 0) << jobs;
    }
}

// The PRX names of a batch are compared with every link resolved, each
// folder once: files reached through other spellings of one folder, or
// through links, that would write one PRX file are refused.
TEST(ParallelConversion, OnePrxFileReachedByOtherPaths) {
    const testing::TemporaryDirectory scratch;
    const std::filesystem::path& directory = scratch.path();
    std::filesystem::create_directory(directory / "sub");
    std::filesystem::create_directory_symlink(directory, directory / "here");
    const std::string d = directory.string() + "/";
    struct Case { std::vector<std::string> names; bool refused; };
    const Case cases[] = {
        {{d + "A.DAT", d + "sub/../A.TXT"}, true},
        {{d + "A.DAT", d + "here/A.TXT"}, true},
        {{d + "here/sub/B.DAT", d + "sub/B.TXT"}, true},
        {{d + "A.DAT", d + "missing/../A.TXT"}, true},
        {{d + "A.DAT", d + "./A.TXT"}, true},
        {{d + "A.DAT", d + "/A.TXT"}, true},
        {{d + "sub/B.DAT", d + "sub//B.TXT"}, true},
        {{d + "A.DAT", d + "sub/A.DAT", d + "here/sub/B.DAT"}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.names.back());
        if (c.refused) {
            EXPECT_THROW(prx_file_names(c.names), UsageError);
        } else {
            EXPECT_EQ(prx_file_names(c.names).size(), c.names.size());
        }
    }
}

}  // namespace
}  // namespace tracekit
