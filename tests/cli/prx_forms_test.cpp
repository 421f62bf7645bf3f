// check and show: PRX files of every kind, good, damaged, empty, missing,
// not PRX at all, a line of a gigabyte, as the command line sees them.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "support/examples.hpp"
#include "support/run_tracekit.hpp"
#include "support/shell_command.hpp"
#include "support/temporary_directory.hpp"

namespace tracekit {
namespace {

namespace fs = std::filesystem;
using testing::ended_lines;
using testing::joined;
using testing::run_options;
using testing::run_tracekit;
using testing::RunResult;

std::vector<std::string> example_record() { return testing::example_prx_record_lines("   3.316", "   4.512"); }

// The example record twice, the first with a short heights line and a
// second whose date does not exist.
std::string damaged_file() {
    // Each damage leaves the record its 16 lines, so the reader can find where the next record
    // starts. The sound third record proves that it does: a file with two faults still counts 3
    // records.
    std::vector<std::string> first = example_record();
    first[9].resize(45);
    std::vector<std::string> second = example_record();
    // The first five time digits are a two-digit year and the day of the year. 95366 asks for day
    // 366 of 1995, which has 365 days. The digits themselves are readable, so this tests the check
    // of the date and not that of the number. The line is 16 + 5 = 21 of the file.
    second[4].replace(0, 5, "95366");
    return ended_lines(joined(joined(first, second), example_record()), "\r\n");
}

// The seed is fixed and the standard defines the sequence of mt19937, so the same bytes come on
// every run and a failure can be repeated. The mask keeps the low byte of each number, so zero
// bytes, line ends and control characters all turn up.
std::string junk(std::size_t size) {
    std::mt19937 random(7);
    std::string bytes(size, '\0');
    for (char& c : bytes) c = static_cast<char>(random() & 0xFF);
    return bytes;
}

TEST(CheckPrxFiles, OneLineForEachFileOrEachDamagedRecord) {
    // MISSING.PRX is left out of this map on purpose: the runs that name it must fail to open it.
    const std::map<std::string, std::string> files = {
        {"GOOD.PRX", ended_lines(joined(example_record(), example_record()), "\r\n")},
        {"ONE.PRX", ended_lines(example_record(), "\r\n")},
        {"DAMAGED.PRX", damaged_file()},
        {"EMPTY.PRX", ""},
        {"ION1.DAT", ended_lines(joined(testing::example_header_lines, testing::example_ionogram_lines), "\r\n")},
        {"JUNK.PRX", junk(100000)},
    };
    // The error text has a default, so a row that leaves it out demands an empty standard error
    // and not merely an unchecked one.
    struct Case {
        std::vector<std::string> arguments;
        int status;
        std::string output;
        std::string error = "";
    };
    // Lines come in the order of the arguments. A damaged or missing file does not stop the ones
    // after it, but makes the exit status 1 for the whole run. What is wrong inside a file goes to
    // standard output, a file that cannot be opened to standard error.
    const Case cases[] = {
        {{"check", "GOOD.PRX", "ONE.PRX"}, 0, "GOOD.PRX: 2 records, all readable\nONE.PRX: 1 record, all readable\n"},
        {{"check", "DAMAGED.PRX", "GOOD.PRX"},
         1,
         "DAMAGED.PRX: record 1 (line 10): group 7 (F2 heights): line 2 of 2 has 45 characters, where its 16 values "
         "take 48\n"
         "DAMAGED.PRX: record 2 (line 21): group 3 (time digits): day 366 of 1995 does not exist (the year has 365 "
         "days)\n"
         "DAMAGED.PRX: 3 records, 2 with problems\n"
         "GOOD.PRX: 2 records, all readable\n"},
        {{"check", "EMPTY.PRX"}, 1, "EMPTY.PRX: no records, the file is empty\n"},
        {{"check", "MISSING.PRX", "ONE.PRX"}, 1, "ONE.PRX: 1 record, all readable\n",
         "tracekit: MISSING.PRX: cannot open \"MISSING.PRX\": No such file or directory\n"},
        {{"check", "."}, 1, "", "tracekit: .: cannot open \".\": Is a directory\n"},
        // A trace data file is read as OPTION 1 reads it (see the lint's tests).
        {{"check", "ION1.DAT"}, 0, "ION1.DAT: 1 ionogram, no warnings\n"},
    };
    for (const Case& c : cases) {
        // Every row needs at least two arguments, as the second labels its failures.
        SCOPED_TRACE(c.arguments[1]);
        const RunResult run = run_tracekit("", run_options(c.arguments, files));
        EXPECT_EQ(run.exit_status, c.status);
        EXPECT_EQ(run.standard_output, c.output);
        EXPECT_EQ(run.standard_error, c.error);
    }
    // Junk gives lines of plain text only, and ends.
    const RunResult run = run_tracekit("", run_options({"check", "JUNK.PRX"}, files));
    EXPECT_EQ(run.exit_status, 1);
    // With 0 as its last position rfind can match at the very start and nowhere else, so this asks
    // for a prefix. The rest of the output depends on the junk and is not spelled out.
    EXPECT_EQ(run.standard_output.rfind("JUNK.PRX: record 1 (line 1): group counts: ", 0), 0u) << run.standard_output;
    // ASSERT ends the test at the first bad character; EXPECT would print the whole output again
    // for each one. The range test holds whether char is signed or not: a byte of 0x80 or more is
    // either negative, and below 0x20, or above 0x7E.
    for (const char c : run.standard_output) ASSERT_TRUE(c == '\n' || (c >= 0x20 && c < 0x7F)) << run.standard_output;
}

// A sparse file of a gigabyte of zero bytes, and /dev/zero itself: one line
// that no PRX file has, ended at the line limit of every reader.
TEST(CheckPrxFiles, LinesBeyondTheLineLimit) {
    // The directory must outlive the run that reads the file in it, so it is held by a name until
    // the test ends.
    const testing::TemporaryDirectory directory;
    const fs::path big = directory.path() / "BIG.PRX";
    { std::ofstream create(big); }
    fs::resize_file(big, std::uintmax_t{1} << 30);
    const RunResult run = run_tracekit("", run_options({"check", big.string()}));
    EXPECT_EQ(run.exit_status, 1);
    // No count of records is printed for a file whose first line already fails.
    EXPECT_EQ(run.standard_output, "");
    EXPECT_EQ(run.standard_error, "tracekit: line 1 of " + big.string() + " is longer than 1048576 characters\n");

    // The records before a line that cannot be read are counted.
    const std::string cut = ended_lines(joined(joined(example_record(), example_record()),
                                               {std::string(2 * 1048576, '9')}),
                                        "\r\n");
    const RunResult cut_run = run_tracekit("", run_options({"check", "--json", "CUT.PRX"}, {{"CUT.PRX", cut}}));
    EXPECT_EQ(cut_run.exit_status, 1);
    // The comma is part of the search: it keeps a count such as 20 from matching, and shows that
    // another key follows the count.
    EXPECT_NE(cut_run.standard_output.find("\"records\": 2, "), std::string::npos) << cut_run.standard_output;
    EXPECT_EQ(cut_run.standard_error, "tracekit: line 33 of CUT.PRX is longer than 1048576 characters\n");

    // check and show are tried with and without --json, and plot once, so that a form with a
    // reader of its own cannot miss the limit.
    for (const std::vector<std::string>& arguments :
         std::vector<std::vector<std::string>>{{"check", "ZERO.PRX"},
                                               {"check", "--json", "ZERO.PRX"},
                                               {"show", "ZERO.PRX"},
                                               {"show", "--json", "ZERO.PRX"},
                                               {"plot", "ZERO.PRX", "-o", "ZERO.svg"}}) {
        SCOPED_TRACE(arguments[0] + " " + arguments[1]);
        testing::RunOptions options = run_options(arguments);
        // The link gives the device a plain PRX name, which is also the name that the messages
        // must use.
        options.links_before["ZERO.PRX"] = "/dev/zero";
        // /dev/zero has no end, so a reader without a limit would run on for good. The deadline
        // turns that into a failure of this test instead of a hang.
        options.deadline_seconds = 60;
        const RunResult zero = run_tracekit("", options);
        EXPECT_EQ(zero.exit_status, 1);
        // The message is searched for and not compared whole, so a form may write other lines to
        // standard error beside it.
        EXPECT_NE(zero.standard_error.find("tracekit: line 1 of ZERO.PRX is longer than 1048576 characters\n"),
                  std::string::npos)
            << zero.standard_error;
    }
}

// Status 2 sets a command line that is refused apart from a file that fails, which gives 1. The
// rows are a missing name, an unknown option, an empty name, and for show two files and an option
// it does not take. A.PRX is not created for these runs, so an attempt to open it would give
// another status.
TEST(CheckPrxFiles, RefusedCommandLines) {
    for (const std::vector<std::string>& arguments :
         std::vector<std::vector<std::string>>{{"check"}, {"check", "--dry-run", "A.PRX"}, {"check", ""},
                                               {"show"}, {"show", "A.PRX", "B.PRX"}, {"show", "-o", "A.PRX"}}) {
        const RunResult run = run_tracekit("", run_options(arguments));
        EXPECT_EQ(run.exit_status, 2) << arguments.size();
        EXPECT_EQ(run.standard_output, "");
        EXPECT_EQ(run.standard_error.rfind("tracekit: ", 0), 0u) << run.standard_error;
    }
}

// The listing is compared whole, so a change to a label, a column or a unit fails here. The
// numbers can be checked by hand: 56 frequencies from 3.250 in steps of 0.050 end at 3.250 + 55 *
// 0.050 = 6.000, which is foF2; 35 from 1.500 end at 3.200, which is foE. Rows hold ten, so the
// last ones have 6 and 5. Day 80 is 31 + 28 + 21, the 21st of March.
TEST(ShowPrxFile, TheExampleRecord) {
    const RunResult run = run_tracekit(
        "", run_options({"show", "EXAMPLE.PRX"}, {{"EXAMPLE.PRX", ended_lines(example_record(), "\r\n")}}));
    EXPECT_EQ(run.exit_status, 0);
    EXPECT_EQ(run.standard_error, "");
    EXPECT_EQ(run.standard_output,
              "EXAMPLE.PRX: record 1, lines 1 to 16\n"
              "  station             EXAMPLE STATION\n"
              "  latitude            -30.500 degrees\n"
              "  longitude           25.000 degrees east\n"
              "  gyrofrequency       1.400 MHz\n"
              "  dip angle           -60.000 degrees\n"
              "  sunspot number      100.000\n"
              "  time                1995-03-21 12:30:00 UT, day 80\n"
              "  foE                 3.200 MHz\n"
              "  foF1                none\n"
              "  foF2                6.000 MHz\n"
              "  lowest E frequency  1.500 MHz\n"
              "  lowest F frequency  3.400 MHz\n"
              "  predicted foE       3.316 MHz\n"
              "  predicted foF1      4.512 MHz\n"
              "  F2 grid             56 frequencies from 3.250 MHz in steps of 0.050 MHz, 6 with a trace point\n"
              "    MHz  3.250 3.300 3.350 3.400 3.450 3.500 3.550 3.600 3.650 3.700\n"
              "    km       -     -     -   230   232     -     -   235     -     -\n"
              "    MHz  3.750 3.800 3.850 3.900 3.950 4.000 4.050 4.100 4.150 4.200\n"
              "    km       -     -     -     -     -   245     -     -     -     -\n"
              "    MHz  4.250 4.300 4.350 4.400 4.450 4.500 4.550 4.600 4.650 4.700\n"
              "    km       -     -     -     -     -     -     -     -     -     -\n"
              "    MHz  4.750 4.800 4.850 4.900 4.950 5.000 5.050 5.100 5.150 5.200\n"
              "    km       -     -     -     -     -   280     -     -     -     -\n"
              "    MHz  5.250 5.300 5.350 5.400 5.450 5.500 5.550 5.600 5.650 5.700\n"
              "    km       -     -     -     -     -   320     -     -     -     -\n"
              "    MHz  5.750 5.800 5.850 5.900 5.950 6.000\n"
              "    km       -     -     -     -     -     -\n"
              "  F1 grid             none\n"
              "  E grid              35 frequencies from 1.500 MHz in steps of 0.050 MHz, 4 with a trace point\n"
              "    MHz  1.500 1.550 1.600 1.650 1.700 1.750 1.800 1.850 1.900 1.950\n"
              "    km     110     -     -     -     -     -     -     -     -     -\n"
              "    MHz  2.000 2.050 2.100 2.150 2.200 2.250 2.300 2.350 2.400 2.450\n"
              "    km     112     -     -     -     -     -     -     -     -     -\n"
              "    MHz  2.500 2.550 2.600 2.650 2.700 2.750 2.800 2.850 2.900 2.950\n"
              "    km     115     -     -     -     -     -     -     -     -     -\n"
              "    MHz  3.000 3.050 3.100 3.150 3.200\n"
              "    km     120     -     -     -     -\n"
              "\n");
}

// A damaged file is listed as far as it reads, every problem named, and
// the listing says so in its exit status.
TEST(ShowPrxFile, DamagedEmptyAndMissingFiles) {
    const std::map<std::string, std::string> files = {{"DAMAGED.PRX", damaged_file()}, {"EMPTY.PRX", ""}};
    RunResult run = run_tracekit("", run_options({"show", "DAMAGED.PRX"}, files));
    EXPECT_EQ(run.exit_status, 1);
    // This is a reference into run, which is assigned again further down. Every check through text
    // has to stand before that, or it would look at the listing of another file.
    const std::string& text = run.standard_output;
    // The problem lines stand between the heading and the fields, and the station after them shows
    // that the rest of the record is still listed.
    EXPECT_NE(text.find("DAMAGED.PRX: record 1, lines 1 to 16\n"
                        "  problem             line 10: group 7 (F2 heights): line 2 of 2 has 45 characters, where its "
                        "16 values take 48\n"
                        "  station             EXAMPLE STATION\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("DAMAGED.PRX: record 2, lines 17 to 32\n"
                        "  problem             line 21: group 3 (time digits): day 366 of 1995 does not exist (the year "
                        "has 365 days)\n"),
              std::string::npos)
        << text;
    // The day has no month to be shown in, so the year, the day number and the time of day are
    // given as read.
    EXPECT_NE(text.find("  time                day 366 of 1995 (no such day), 12:30:00 UT\n"), std::string::npos);
    // The station follows the heading at once, so the sound record has no problem line.
    EXPECT_NE(text.find("DAMAGED.PRX: record 3, lines 33 to 48\n  station"), std::string::npos);

    run = run_tracekit("", run_options({"show", "EMPTY.PRX"}, files));
    EXPECT_EQ(run.exit_status, 1);
    EXPECT_EQ(run.standard_output, "EMPTY.PRX: no records, the file is empty\n");
    run = run_tracekit("", run_options({"show", "MISSING.PRX"}, files));
    EXPECT_EQ(run.exit_status, 1);
    EXPECT_EQ(run.standard_output, "");
    EXPECT_EQ(run.standard_error, "tracekit: MISSING.PRX: cannot open \"MISSING.PRX\": No such file or directory\n");
}

// Runs a Python program on JSON Lines given on its standard input; returns
// what it printed.
std::string python_on_lines(const std::string& json_lines, const std::string& program) {
    // The program is put between single quotes for the shell, so it must not contain one itself;
    // the programs below use double quotes throughout. The lines go through a file, which is
    // removed with its directory on return.
    const testing::TemporaryDirectory scratch;
    const fs::path lines = scratch.path() / "lines.json";
    testing::write_file(lines, json_lines);
    std::string output;
    const int status =
        testing::run_shell_command("python3 -c '" + program + "' < '" + lines.string() + "'", output);
    // A Python error, for example on a line that is not JSON, gives a status other than 0 and
    // fails the test here. The caller still gets the output for its own comparison.
    EXPECT_EQ(status, 0) << output;
    return output;
}

TEST(CheckPrxFiles, JsonLinesReadByARealParser) {
    const std::map<std::string, std::string> files = {
        {"GOOD.PRX", ended_lines(joined(example_record(), example_record()), "\r\n")},
        {"DAMAGED.PRX", damaged_file()},
        {"EMPTY.PRX", ""},
    };
    const RunResult run =
        run_tracekit("", run_options({"check", "--json", "GOOD.PRX", "DAMAGED.PRX", "EMPTY.PRX", "MISSING.PRX"}, files));
    EXPECT_EQ(run.exit_status, 1);
    EXPECT_EQ(run.standard_error, "tracekit: MISSING.PRX: cannot open \"MISSING.PRX\": No such file or directory\n");
    // The hook makes the parser return each object as a list of pairs, which keeps the order of
    // its keys and would show a key written twice. It applies to nested objects too, so each
    // problem is turned into a dict on its own. A missing message prints as None.
    const std::string summary = python_on_lines(run.standard_output,
        "import json, sys\n"
        "for line in sys.stdin:\n"
        "    o = json.loads(line, object_pairs_hook=lambda pairs: pairs)\n"
        "    d = dict(o)\n"
        "    print([k for k, v in o], d[\"ok\"], d[\"records\"], d.get(\"message\"))\n"
        "    for p in d[\"problems\"]:\n"
        "        p = dict(p)\n"
        "        print(\" \", p[\"record\"], p[\"line\"], p[\"group\"], p[\"message\"])\n");
    // Every input has its own object, even the one that cannot be opened, which is reported on
    // standard error as well. The empty and the missing file have no entry under problems, so ok
    // and message must tell of the failure.
    EXPECT_EQ(summary,
              "['input', 'problems', 'ok', 'records'] True 2 None\n"
              "['input', 'problems', 'ok', 'records'] False 3 None\n"
              "  1 10 7 group 7 (F2 heights): line 2 of 2 has 45 characters, where its 16 values take 48\n"
              "  2 21 3 group 3 (time digits): day 366 of 1995 does not exist (the year has 365 days)\n"
              "['input', 'problems', 'ok', 'records', 'message'] False 0 no records, the file is empty\n"
              "['input', 'problems', 'ok', 'records', 'message'] False 0 cannot open \"MISSING.PRX\": No such file or "
              "directory\n");
}

// A large PRX file whose every record is damaged: check --json writes each
// record's problems as it finds them, so that its memory is that of one
// record, not of every problem of the file, and the object stays whole.
TEST(CheckPrxFiles, JsonOfALargeDamagedFileTakesTheMemoryOfOneRecord) {
    // Every value of every group unreadable: a problem for each line.
    std::vector<std::string> damaged = example_record();
    // The first two lines stay as they are, so the record is still divided into its groups. Blanks
    // and lengths are kept as well, which makes the values unreadable but leaves them in place. Of
    // the 14 lines altered, the station's is free text and still reads, which leaves 13 problems a
    // record.
    for (std::size_t k = 2; k < damaged.size(); ++k) {
        for (char& c : damaged[k]) c = c == ' ' ? ' ' : 'x';
    }
    const std::string record = ended_lines(damaged, "\r\n");
#ifndef __SANITIZE_ADDRESS__
    constexpr int record_count = 20000;
#else
    // The memory is not bounded below (see the end), and under the sanitizers
    // 20,000 records take near the run's time limit on a slow machine.
    constexpr int record_count = 2000;
#endif
    // Written a record at a time and named by its path: the run starts as a
    // copy of this process, whose size its peak would count.
    const testing::TemporaryDirectory scratch;
    const fs::path big = scratch.path() / "BIG.PRX";
    {
        // The block closes the stream, and so writes out what it still holds, before the run opens
        // the file.
        std::ofstream out(big, std::ios::binary);
        for (int k = 0; k < record_count; ++k) out << record;
        ASSERT_TRUE(out.good());
    }
    const RunResult run = run_tracekit("", run_options({"check", "--json", big.string()}));
    EXPECT_EQ(run.exit_status, 1);
    EXPECT_EQ(run.standard_error, "");
    const std::string summary = python_on_lines(run.standard_output,
        "import json, sys\n"
        "lines = [json.loads(line) for line in sys.stdin]\n"
        "o = lines[0]\n"
        "print(len(lines), o[\"ok\"], o[\"records\"], len(o[\"problems\"]) / o[\"records\"],\n"
        "      o[\"problems\"][-1][\"record\"])\n");
    // One object for the file, 20,000 records and 13.0 problems for each in the plain build. The
    // last problem must belong to the last record, so a list cut off on the way would show.
    // Python's division gives a float, hence 13.0.
    EXPECT_EQ(summary, "1 False " + std::to_string(record_count) + " 13.0 " + std::to_string(record_count) + "\n");
#ifndef __SANITIZE_ADDRESS__
    // Under AddressSanitizer freed memory is held back, so the bound means
    // something only in the plain build.
    constexpr long memory_bound_kb = 32 * 1024;
    // The bound is 32 MiB for the whole process. Holding all 20,000 * 13 = 260,000 problems would
    // leave about 129 bytes for each, program included, so a change that gathers them before
    // writing should fail here.
    EXPECT_LT(run.peak_memory_kb, memory_bound_kb) << "kB at the peak";
#endif
}

TEST(ShowPrxFile, JsonLinesReadByARealParser) {
    std::vector<std::string> damaged = example_record();
    // Characters 3 to 5 of the first line are one of the group counts. Without it the layout of
    // the record is unknown, so its object carries the problem and the line numbers but no
    // station, time or layers.
    damaged[0].replace(3, 3, "  X");
    // The station line's blanks in front are the record's, as the padding after it is not.
    std::vector<std::string> sound = example_record();
    // Two blanks are put in front and two taken from the padding at the end, so the line keeps its
    // length.
    sound[3] = "  " + sound[3].substr(0, sound[3].size() - 2);
    const RunResult run = run_tracekit(
        "", run_options({"show", "--json", "EXAMPLE.PRX"},
                        {{"EXAMPLE.PRX", ended_lines(joined(sound, damaged), "\r\n")}}));
    EXPECT_EQ(run.exit_status, 1);
    EXPECT_EQ(run.standard_error, "");
    const std::string summary = python_on_lines(run.standard_output,
        "import json, sys\n"
        "lines = [json.loads(line) for line in sys.stdin]\n"
        "r = lines[0]\n"
        "print(len(lines), r[\"record\"], r[\"first_line\"], r[\"last_line\"], r[\"ok\"], r[\"problems\"])\n"
        "print(repr(r[\"station\"]), r[\"latitude\"], r[\"longitude\"], r[\"gyrofrequency\"], r[\"dip_angle\"], "
        "r[\"sunspot_number\"])\n"
        "print(sorted(r[\"time\"].items()))\n"
        "print(r[\"foe\"], r[\"fof1\"], r[\"fof2\"], r[\"lowest_e_frequency\"], r[\"lowest_f_frequency\"], "
        "r[\"predicted_foe\"], r[\"predicted_fof1\"], r[\"frequency_step\"])\n"
        "for name in (\"F2\", \"F1\", \"E\"):\n"
        "    g = r[\"layers\"][name]\n"
        "    print(name, g[\"count\"], g[\"start\"], g[\"step\"], len(g[\"frequencies\"]), "
        "[h for h in g[\"heights\"] if h is not None], g[\"heights\"][:2])\n"
        "d = lines[1]\n"
        "print(d[\"record\"], d[\"ok\"], sorted(d), d[\"problems\"][0][\"line\"])\n");
    EXPECT_EQ(summary,
              "2 1 1 16 True []\n"
              "'  EXAMPLE STATION' -30.5 25.0 1.4 -60.0 100.0\n"
              "[('day', 21), ('day_of_year', 80), ('hour', 12), ('minute', 30), ('month', 3), ('second', 0), "
              "('year', 1995)]\n"
              "3.2 None 6.0 1.5 3.4 3.316 4.512 0.05\n"
              "F2 56 3.25 0.05 56 [230, 232, 235, 245, 280, 320] [None, None]\n"
              "F1 0 None 0.05 0 [] []\n"
              "E 35 1.5 0.05 35 [110, 112, 115, 120] [110, None]\n"
              "2 False ['first_line', 'input', 'last_line', 'ok', 'problems', 'record'] 17\n");
}

// A field that cannot be read is shown as unreadable, "?" (null in JSON),
// not as the 0 it holds; every other value of the record as it is.
TEST(ShowPrxFile, UnreadableFieldsAreShownAsUnreadable) {
    // Each replacement has the length of what it replaces, so the fields after it stay in their
    // columns and exactly one value is lost each time.
    std::vector<std::string> lines = example_record();
    // The character after the 3 is a capital letter O, not a zero.
    lines[2].replace(14, 7, "-3O.500");   // the latitude
    lines[4].replace(2, 1, "G");          // a digit of the day of the year
    lines[5].replace(64, 8, "   3.2X0");  // foE
    // Heights take 3 characters, so offset 9 is the fourth, which belongs to 3.250 + 3 * 0.050 =
    // 3.400 MHz.
    lines[8].replace(9, 3, "2X0");        // the F2 height at 3.400 MHz
    // Grid frequencies take 6 characters, so offset 6 is the second, 3.300 MHz.
    lines[10].replace(6, 6, " 3.3X0");    // the second F2 grid frequency
    const std::map<std::string, std::string> files = {{"D.PRX", ended_lines(lines, "\r\n")}};

    const RunResult text = run_tracekit("", run_options({"show", "D.PRX"}, files));
    EXPECT_EQ(text.exit_status, 1);
    // One bad digit makes the whole time unreadable, while the longitude beside the bad latitude
    // is still shown. A lost height is "?" and not "-", which means no trace point, and the count
    // of trace points falls from 6 to 5.
    for (const char* line : {"  latitude            ?\n", "  longitude           25.000 degrees east\n",
                             "  time                ?\n", "  foE                 ?\n", "  foF2                6.000 MHz\n",
                             "  F2 grid             56 frequencies from 3.250 MHz in steps of 0.050 MHz, "
                             "5 with a trace point\n",
                             "    MHz  3.250     ? 3.350 3.400 3.450 3.500 3.550 3.600 3.650 3.700\n",
                             "    km       -     -     -     ?   232     -     -   235     -     -\n"}) {
        EXPECT_NE(text.standard_output.find(line), std::string::npos) << line << text.standard_output;
    }
    EXPECT_EQ(text.standard_output.find(" .000"), std::string::npos) << "an unread value shown as 0";

    const RunResult json = run_tracekit("", run_options({"show", "--json", "D.PRX"}, files));
    EXPECT_EQ(json.exit_status, 1);
    const std::string summary = python_on_lines(json.standard_output,
        "import json, sys\n"
        "r = json.loads(sys.stdin.readline())\n"
        "g = r[\"layers\"][\"F2\"]\n"
        "print(r[\"ok\"], len(r[\"problems\"]), r[\"latitude\"], r[\"longitude\"], r[\"time\"], r[\"foe\"], "
        "r[\"fof2\"], g[\"start\"], g[\"frequencies\"][:3], g[\"heights\"][3:5])\n");
    // Five fields were damaged and five problems are counted. The start of the grid is still 3.25,
    // as the second frequency was lost and not the first.
    EXPECT_EQ(summary, "False 5 None 25.0 None None 6.0 3.25 [3.25, None, 3.35] [None, 232]\n");

    // A record cut short: the groups that the file ends before are unread.
    std::vector<std::string> cut = example_record();
    cut.resize(12);
    const RunResult short_record =
        run_tracekit("", run_options({"show", "C.PRX"}, {{"C.PRX", ended_lines(cut, "\r\n")}}));
    EXPECT_EQ(short_record.exit_status, 1);
    // The last row of the F2 grid has its 6 places, all unread. The E grid has lost its start, but
    // the step comes from an earlier line and is still known.
    for (const char* line : {"    MHz      ?     ?     ?     ?     ?     ?\n",
                             "  E grid              35 frequencies from ? MHz in steps of 0.050 MHz, "
                             "0 with a trace point\n"}) {
        EXPECT_NE(short_record.standard_output.find(line), std::string::npos) << line << short_record.standard_output;
    }
}

}  // namespace
}  // namespace tracekit
