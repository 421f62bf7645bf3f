// The start of a run: banner, mode question, file-name question and its
// notes, the end-of-run messages of OPTION 1, and abnormal ends.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "dialogue/console.hpp"
#include "dialogue/program.hpp"
#include "support/run_tracekit.hpp"
#include "support/screens.hpp"

namespace tracekit {
namespace {

using testing::run_tracekit;
using testing::RunOptions;
using testing::ended_lines;

using testing::name_prompt;
using testing::start_screen;

// Expected after a file name that ends in .prx in either letter case; the name question then comes
// again, so in the screens below this text is followed by name_prompt.
const std::string prx_note =
    "\n"
    "NOTE: Your f-h' data file is NOT an PRX file.\n"
    "      So you should not name it as XXXX.PRX.\n"
    "\n";

TEST(Entry, ModeAnswers) {
    struct Case { const char* answer; int mode; };  // mode -1: asked again
    // The table behaves like a field of two characters in which blanks count for nothing: "0123"
    // is taken as "01" and gives 1, "1 x" as "1 " and gives 1, and an empty answer gives 0. "10"
    // fills both places with a number that is no mode, and "1x" holds a letter within them, so
    // both are refused.
    const Case cases[] = {
        {"0", 0}, {"1", 1}, {" 0", 0}, {" 1", 1}, {"00", 0}, {"01", 1}, {"0 ", 0}, {"1 ", 1}, {"", 0},
        {"0123", 1}, {"1 x", 1}, {"10", -1}, {"2", -1}, {"-1", -1}, {"x", -1}, {"0.5", -1}, {"1x", -1},
    };
    for (const Case& c : cases) {
        // A refused answer is followed by "1", so the question must come back.
        std::istringstream in(std::string(c.answer) + "\n1\n");
        std::ostringstream out;
        Console console{in, out};
        const int mode = ask_run_mode(console);
        const std::string once = "\nSELECT 0 or 1: ";
        if (c.mode < 0) {
            // The refused answer cannot have produced this 1; it comes from the second input line,
            // which shows that the bad line was consumed whole before the question was repeated.
            EXPECT_EQ(mode, 1) << "'" << c.answer << "'";
            EXPECT_EQ(out.str(), once + once) << "'" << c.answer << "' is asked again, after an empty line";
        } else {
            EXPECT_EQ(mode, c.mode) << "'" << c.answer << "'";
            // A single prompt shows that the answer was taken at once and the spare "1" left
            // unread, which the mode alone could not show for answers that mean 1 themselves.
            EXPECT_EQ(out.str(), once) << "'" << c.answer << "'";
        }
    }
}

TEST(Entry, StartScreenNotesAndOption1End) {
    RunOptions options;
    options.files_before["ION1.DAT"] = "";
    const testing::RunResult run = run_tracekit(
        ended_lines({"7", "1 x", "", "   ", "sample.prx", "SAMPLE.PRX", "missing.dat", "  ION1.DAT  "}, "\n"), options);
    // start_screen already ends in the first mode question. "7" brings the second one and "1 x"
    // selects mode 1. Of the six name answers, the empty and the blank one repeat the question
    // without a note, the two PRX names add the note, the missing file adds an error, and the last
    // is accepted with its surrounding blanks removed.
    const std::string expected =
        start_screen + "\nSELECT 0 or 1: " + "\n" + name_prompt + name_prompt + name_prompt + prx_note +
        name_prompt + prx_note + name_prompt + "ERROR: Cannot open \"missing.dat\": No such file or directory\n" +
        name_prompt +
        "\n"
        "The PRX file \"ION1.PRX\" has been created\n"
        "according to your trace data file \"ION1.DAT\".\n"
        "\n";
    EXPECT_EQ(run.standard_output, expected);
    EXPECT_EQ(run.standard_error, "");
    EXPECT_EQ(run.exit_status, 0);
    EXPECT_EQ(run.files.count("missing.dat"), 0u) << "a missing trace data file is not created in OPTION 1";
    ASSERT_EQ(run.files.count("ION1.PRX"), 1u);
    // A trace data file without a single line is no error in this mode: the run still creates the
    // PRX file, with nothing in it, and exits with 0.
    EXPECT_EQ(run.files.at("ION1.PRX"), "");
}

TEST(Entry, Option1RefusesToWriteOverItsInput) {
    const testing::TemporaryDirectory scratch;
    const std::filesystem::path& directory = scratch.path();
    const std::string trace = (directory / "data.dat").string();
    testing::write_file(trace, "KEEP ME\r\n");
    // The PRX name derived from data.dat is data.PRX, which here leads back to the trace file. The
    // two names differ, so comparing them as text would not notice that they are one file.
    std::filesystem::create_symlink(trace, directory / "data.PRX");

    std::istringstream in(ended_lines({"1", trace, (directory / "other").string()}, "\n"));
    std::ostringstream out;
    std::ostringstream err;
    EXPECT_EQ(run_program(in, out, err, ProgramSettings{}), 1) << "other does not exist: the input then ends";
    EXPECT_NE(out.str().find(name_prompt + "NOTE: Your f-h' data file and the PRX file would be the same file.\n" +
                             name_prompt),
              std::string::npos)
        << out.str();
    // Opening the PRX file for writing before the check would have emptied the trace through the
    // link, so the content matters here as well as the note.
    EXPECT_EQ(testing::read_file(trace), "KEEP ME\r\n");
}

TEST(Entry, Option0AsksBeforeOverwriting) {
    RunOptions options;
    // A file holding only a station name line cannot be continued: nothing
    // says where its station is.
    options.files_before["OLD.DAT"] = "precious\r\n";
    options.files_before["EMPTY.DAT"] = "";
    // "n" leads back to the file-name question. The input ends there, which accounts for the last
    // newline, the exit status of 1 and the error naming that question.
    const testing::RunResult refused = run_tracekit(ended_lines({"0", "OLD.DAT", "n"}, "\n"), options);
    EXPECT_EQ(refused.standard_output,
              start_screen + "\n" + name_prompt + "NOTE: The file \"OLD.DAT\" already exists.\n" +
                  "NOTE: The file holds no station constants, so it cannot be continued.\n" +
                  "Overwrite it? (Y/N): " + name_prompt + "\n");
    EXPECT_EQ(refused.files.at("OLD.DAT"), "precious\r\n");
    EXPECT_EQ(refused.exit_status, 1);
    EXPECT_EQ(refused.standard_error,
              "tracekit: the input ended before the answer to \"ENTER your f-h' data file PATH+NAME:\"\n");

    // The input ends right after "Y", so this run gets no station name. What counts is that the
    // file is still there, since at() throws for a missing entry, and that its old content is
    // gone.
    const testing::RunResult accepted = run_tracekit(ended_lines({"0", "OLD.DAT", "Y"}, "\n"), options);
    EXPECT_EQ(accepted.files.at("OLD.DAT").find("precious"), std::string::npos) << "Y overwrites";

    const testing::RunResult empty_file = run_tracekit(ended_lines({"0", "EMPTY.DAT"}, "\n"), options);
    EXPECT_EQ(empty_file.standard_output.find("already exists"), std::string::npos)
        << "an empty file holds nothing to lose";

    // A name that cannot be opened for writing is handled like a missing input file: the reason is
    // shown and the question asked again.
    const testing::RunResult unwritable = run_tracekit(ended_lines({"0", "no/such/dir/X.DAT"}, "\n"), options);
    EXPECT_NE(unwritable.standard_output.find(
                  "ERROR: Cannot open \"no/such/dir/X.DAT\": No such file or directory\n" + name_prompt),
              std::string::npos);
}

TEST(Entry, AFailedWriteIsNotReportedAsSuccess) {
    const testing::TemporaryDirectory scratch;
    const std::filesystem::path& directory = scratch.path();
    const std::string trace = (directory / "FULL.DAT").string();
    // On Linux /dev/full can be opened, but writes to it fail with "No space left on device", so
    // the fault appears after the name has been accepted.
    std::filesystem::create_symlink("/dev/full", trace);
    std::istringstream in(ended_lines({"0", trace, "TEST STATION"}, "\n"));
    std::ostringstream out;
    std::ostringstream err;
    EXPECT_EQ(run_program(in, out, err, ProgramSettings{}), 1);
    // The input also ends after the station name, yet the message must report the failed write and
    // not the missing answer.
    EXPECT_EQ(err.str(), "tracekit: cannot write to the trace data file \"" + trace +
                             "\": No space left on device\n");
    EXPECT_EQ(out.str().find("has been created"), std::string::npos);
}

// A console device that takes `room` characters and refuses the rest.
struct ShortDevice : std::streambuf {
    std::string taken;
    std::size_t room;
    explicit ShortDevice(std::size_t room_) : room(room_) {}
    // No buffer is ever set, so each character written arrives here and `taken` counts exactly
    // what was accepted. Returning eof makes the ostream set its badbit, which is how the program
    // can learn of the refusal.
    int_type overflow(int_type c) override {
        if (taken.size() >= room || traits_type::eq_int_type(c, traits_type::eof())) return traits_type::eof();
        taken += traits_type::to_char_type(c);
        return c;
    }
};

TEST(Entry, ARefusedConsoleEndsTheRun) {
    // Refused in the banner, at the end of an OPTION 1 run, and at its very last character.
    const testing::TemporaryDirectory scratch;
    const std::filesystem::path& directory = scratch.path();
    testing::write_file(directory / "EMPTY.DAT", "");
    const std::string name = (directory / "EMPTY.DAT").string();
    std::istringstream whole_in(ended_lines({"1", name}, "\n"));
    ShortDevice unlimited(1 << 20);
    std::ostream whole_out(&unlimited);
    std::ostringstream whole_err;
    ASSERT_EQ(run_program(whole_in, whole_out, whole_err, ProgramSettings{}), 0) << whole_err.str();
    // The closing messages contain the temporary directory's name, so the length is measured from
    // a complete run. The cut points below then stay at the end of the output whatever that name
    // is.
    const std::size_t length = unlimited.taken.size();
    for (const std::size_t room : {std::size_t{100}, length - 30, length - 1}) {
        std::istringstream in(ended_lines({"1", name}, "\n"));
        ShortDevice device(room);
        std::ostream out(&device);
        std::ostringstream err;
        // With room for length - 1 characters all the work is done and just the final character is
        // lost; the run must still check its output after the last write instead of returning 0.
        EXPECT_EQ(run_program(in, out, err, ProgramSettings{}), 1) << room;
        EXPECT_EQ(err.str(), "tracekit: cannot write to standard output: the output was refused\n") << room;
    }
}

TEST(Entry, EndOfInputAtTheModeQuestion) {
    for (const bool terminal : {false, true}) {
        RunOptions options;
        options.input_at_terminal = terminal;
        const testing::RunResult run = run_tracekit("", options);
        EXPECT_EQ(run.standard_output, start_screen + "\n") << "the open prompt is ended at the end of the input";
        // The message quotes the open question without its trailing blank, and it is the same
        // whether the input is a terminal or not.
        EXPECT_EQ(run.standard_error, "tracekit: the input ended before the answer to \"SELECT 0 or 1:\"\n");
        EXPECT_EQ(run.exit_status, 1);
    }
}

TEST(Entry, AnswerLineEndings) {
    std::istringstream in("0\r\n0\n0\r\r\n2.5\r7\n");
    std::ostringstream out;
    Console console{in, out};
    std::string line;
    // One CR before the LF belongs to the line ending and is dropped; a second one stays in the
    // answer, so "0\r\r\n" yields "0\r".
    for (const char* expected : {"0", "0", "0\r"}) {
        ASSERT_TRUE(read_answer_line(console, line));
        EXPECT_EQ(line, expected);
    }
    float values[2] = {};
    // The three reads above must come first, as they leave "2.5\r7" as the next line. Were the CR
    // taken as a separator, it would yield the two values 2.5 and 7.
    EXPECT_EQ(read_real_answers(console, 2, values), ValueRead::unreadable) << "a CR inside a line is no separator";
}

TEST(Entry, NothingIsWrittenForEnter) {
    // A record after an answer follows the prompt's text in the byte stream
    // (at a terminal the echo of Enter has ended the screen line), and a
    // record after an unanswered prompt continues its line whole.
    std::istringstream in("1\n");
    std::ostringstream out;
    Console console{in, out};
    write_prompt(console, " SELECT 0 or 1: ");
    require_answer_line(console, " SELECT 0 or 1: ");
    // As the prompt has been answered, the leading blank of " next" is dropped like that of a
    // prompt, and the text lands directly behind "SELECT 0 or 1: ".
    write_record(console, " next");
    write_prompt(console, " If no E-trace or all the data have been input, ");
    // No answer was read since the last prompt, so this record keeps its first character: the "p"
    // of "please" would be lost if it were treated like the blank before "next".
    write_record(console, "please enter 'END' or 'end'.");
    write_empty_line(console);
    EXPECT_EQ(out.str(),
              "SELECT 0 or 1: next\n"
              "If no E-trace or all the data have been input, please enter 'END' or 'end'.\n"
              "\n");
}

}  // namespace
}  // namespace tracekit
