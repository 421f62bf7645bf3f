// Continuing an interrupted OPTION 0 session: generated sessions cut at every
// answer (by the end of the input, and by a signal for a few cuts) and then
// continued give the file of the same session typed in one go (with its F2
// trace ended where the input ended in it); the question
// about an existing file and its answers; files that cannot be continued.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "dialogue/program.hpp"
#include "dialogue/session_resume.hpp"
#include "formats/text_lines.hpp"
#include "support/examples.hpp"
#include "support/run_tracekit.hpp"
#include "support/screens.hpp"
#include "support/temporary_directory.hpp"

namespace tracekit {
namespace {

namespace fs = std::filesystem;

using testing::ended_lines;
using testing::example_header_lines;
using testing::example_ionogram_lines;
using testing::joined;
using testing::read_file;
using testing::run_tracekit;
using testing::restore_default_signals;
using testing::RunOptions;

// ---------------------------------------------------------------- generated sessions

// A session as typed after the mode and the file name: the station's name and
// constants, then each ionogram's answers from its time to the answer that
// ends its F2 trace. "y" follows every ionogram but the last, "n" the last.
struct Session {
    std::vector<std::string> station;
    std::vector<std::vector<std::string>> ionograms;
    std::vector<std::size_t> f2_points;  // per ionogram: index of its first F2 point answer;
                                         // no_f2_points when F2 is given as 99.0
    int refusals = 0;  // answers typed that the dialogue refuses with an ERROR
};

constexpr std::size_t no_f2_points = static_cast<std::size_t>(-1);

// The position of a session's answers in the typed lines.
struct TypedSession {
    std::vector<std::string> lines;       // "0", the name, then every answer
    std::vector<std::size_t> starts;      // per ionogram: index of its first answer
    std::vector<std::size_t> completes;   // per ionogram: index of the answer ending its F2 trace
    std::vector<std::size_t> f2_points;   // per ionogram: index of its first F2 point answer, or no_f2_points
};

constexpr std::size_t station_start = 2;  // after "0" and the file name
constexpr std::size_t station_answers = 6;

TypedSession typed_session(const Session& session, const std::string& file_name) {
    TypedSession result;
    result.lines = {"0", file_name};
    result.lines.insert(result.lines.end(), session.station.begin(), session.station.end());
    for (std::size_t k = 0; k < session.ionograms.size(); ++k) {
        result.starts.push_back(result.lines.size());
        const std::size_t f2_points = session.f2_points[k];
        result.f2_points.push_back(f2_points == no_f2_points ? no_f2_points : result.lines.size() + f2_points);
        result.lines.insert(result.lines.end(), session.ionograms[k].begin(), session.ionograms[k].end());
        result.completes.push_back(result.lines.size() - 1);
        result.lines.push_back(k + 1 < session.ionograms.size() ? "y" : "n");
    }
    return result;
}

// The ionogram whose F2 trace the end of the input after the first `cut`
// lines ends: the next answer was one of its F2 points. Then the ionogram is
// whole in the file. Returns no_f2_points for any other cut.
std::size_t ionogram_ended_in_f2(const TypedSession& session, std::size_t cut) {
    for (std::size_t k = 0; k < session.starts.size(); ++k) {
        const std::size_t first = session.f2_points[k];
        if (first != no_f2_points && first <= cut && cut <= session.completes[k]) return k;
    }
    return no_f2_points;
}

// The lines typed in one go that give the file of a session cut after
// `cut` lines and then continued: the session's own, or, for a cut in an F2
// trace, the session with END typed at the cut in place of the rest of that
// trace.
std::vector<std::string> lines_of_the_continued_file(const TypedSession& session, std::size_t cut) {
    const std::size_t ended = ionogram_ended_in_f2(session, cut);
    if (ended == no_f2_points) return session.lines;
    std::vector<std::string> lines(session.lines.begin(), session.lines.begin() + static_cast<std::ptrdiff_t>(cut));
    lines.push_back("END");
    lines.insert(lines.end(), session.lines.begin() + static_cast<std::ptrdiff_t>(session.completes[ended] + 1),
                 session.lines.end());
    return lines;
}

// What an operator types to go on after the first `cut` lines of a session
// were answered: a file without its station lines is started again (written
// over once it holds the station name), any other is continued from its
// first incomplete ionogram, typed again from its time. When the input
// ended (not a signal), an ionogram whose F2 trace the cut ended is complete.
std::vector<std::string> continuation(const TypedSession& session, std::size_t cut, bool input_ended) {
    std::vector<std::string> lines = {session.lines[0], session.lines[1]};
    const std::size_t name_line_written = station_start + 1;
    if (cut < station_start + station_answers) {
        if (cut >= name_line_written) lines.push_back("Y");
        lines.insert(lines.end(), session.lines.begin() + station_start, session.lines.end());
        return lines;
    }
    lines.push_back("C");
    std::size_t complete = 0;
    while (complete < session.completes.size() && session.completes[complete] < cut) ++complete;
    if (input_ended && ionogram_ended_in_f2(session, cut) == complete) ++complete;
    if (complete < session.starts.size()) {
        lines.insert(lines.end(), session.lines.begin() + static_cast<std::ptrdiff_t>(session.starts[complete]),
                     session.lines.end());
    }
    return lines;
}

// A frequency of `units` times 0.05 MHz, as typed: on a grid, so the
// dialogue keeps it as it is.
std::string megahertz(int units) {
    char text[16];
    std::snprintf(text, sizeof text, "%d.%02d", units / 20, (units % 20) * 5);
    return text;
}

// The answers of one layer: its critical frequency (units of 0.05 MHz) and
// points from above `lowest` up to it, with heights from `height`. A trace
// ends at the critical frequency or by END; one refused point (above the
// critical frequency) may come before any point.
void add_layer(std::mt19937& random, std::vector<std::string>& answers, int critical, int lowest, int height,
               int& refusals) {
    answers.push_back(megahertz(critical));
    const int count = static_cast<int>(random() % 5);
    int units = lowest;
    for (int n = 0; n < count && units + 4 < critical; ++n) {
        units += 1 + static_cast<int>(random() % 4);
        height += 1 + static_cast<int>(random() % 20);
        if (random() % 6 == 0) {
            answers.push_back(megahertz(critical + 3) + " " + std::to_string(height));
            ++refusals;
        }
        answers.push_back(megahertz(units) + " " + std::to_string(height));
    }
    answers.push_back(random() % 2 == 0 ? megahertz(critical) + " " + std::to_string(height + 25) : "END");
}

// A session of four ionograms of a station, all three layers observed in the
// first; the values are valid for every check of the dialogue.
Session generate_session(unsigned seed) {
    std::mt19937 random(seed);
    Session session;
    const auto pick = [&random](int lowest, int highest) {
        return lowest + static_cast<int>(random() % static_cast<unsigned>(highest - lowest + 1));
    };
    session.station = {"STATION " + std::to_string(seed), std::to_string(pick(-80, 80)) + ".5",
                       std::to_string(pick(0, 358)) + ".25", "1." + std::to_string(pick(10, 60)),
                       std::to_string(pick(-80, 80)), std::to_string(pick(0, 200))};
    for (int k = 0; k < 4; ++k) {
        std::vector<std::string> answers;
        const std::string day = " " + std::to_string(pick(1, 28)) + " " + std::to_string(pick(0, 23)) + " " +
                                std::to_string(pick(0, 59)) + " 0";
        if (random() % 4 == 0) {
            answers.push_back("95 2 30 12 0 0");  // no such day
            ++session.refusals;
        }
        answers.push_back((k % 2 == 0 ? "95 " : "1996 ") + std::to_string(pick(1, 12)) + day);
        const bool e_observed = k == 0 || random() % 5 != 0;
        const bool f1_observed = k == 0 || random() % 3 != 0;
        const bool f2_observed = k == 0 || random() % 8 != 0;
        // Without a lower layer, a layer lies well above any predicted foE.
        const int well_above_predicted_foe = 160;
        const int foe = pick(30, 70);
        if (e_observed) {
            add_layer(random, answers, foe, pick(12, 20), pick(90, 100), session.refusals);
        } else {
            answers.push_back("99");
        }
        const int f1_lowest = e_observed ? foe : 0;
        const int fof1 = e_observed ? foe + pick(10, 30) : well_above_predicted_foe;
        if (f1_observed) {
            add_layer(random, answers, fof1, f1_lowest, pick(150, 180), session.refusals);
        } else {
            answers.push_back("99");
        }
        const int f2_lowest = f1_observed ? fof1 : e_observed ? foe : 0;
        const int fof2 = (f2_lowest > 0 ? f2_lowest : well_above_predicted_foe) + pick(20, 60);
        if (f2_observed) {
            session.f2_points.push_back(answers.size() + 1);
            add_layer(random, answers, fof2, f2_lowest, pick(200, 240), session.refusals);
        } else {
            session.f2_points.push_back(no_f2_points);
            answers.push_back("99");
        }
        session.ionograms.push_back(answers);
    }
    return session;
}

struct DialogueRun {
    int status = -1;
    std::string screen;
    std::string errors;
};

// Runs the whole dialogue in this process on the typed lines.
DialogueRun run_dialogue(const std::vector<std::string>& lines) {
    std::istringstream in(ended_lines(lines, "\n"));
    std::ostringstream out;
    std::ostringstream err;
    DialogueRun run;
    run.status = run_program(in, out, err, ProgramSettings{});
    run.screen = out.str();
    run.errors = err.str();
    return run;
}

std::size_t occurrences(const std::string& text, const std::string& part) {
    std::size_t count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
    return count;
}

// Types a session in one go and checks that the dialogue took every answer
// as the generator meant it. Returns the file.
std::string file_typed_in_one_go(const Session& session, const TypedSession& lines, const std::string& file) {
    fs::remove(file);
    const DialogueRun whole = run_dialogue(lines.lines);
    EXPECT_EQ(whole.status, 0) << whole.errors;
    EXPECT_EQ(occurrences(whole.screen, "ERROR:"), static_cast<std::size_t>(session.refusals)) << whole.screen;
    const std::string content = read_file(file);
    EXPECT_EQ(occurrences(content, "   END\r\n"), 3 * session.ionograms.size());
    return content;
}

TEST(SessionResume, SessionCutAtAnyAnswerAndContinuedGivesTheFileTypedInOneGo) {
    const testing::TemporaryDirectory scratch;
    const std::string file = (scratch.path() / "ION1.DAT").string();
    for (const unsigned seed : {1u, 2u, 3u}) {
        const Session session = generate_session(seed);
        const TypedSession lines = typed_session(session, file);
        const std::string whole = file_typed_in_one_go(session, lines, file);
        if (::testing::Test::HasFailure()) return;

        for (std::size_t cut = 0; cut <= lines.lines.size(); ++cut) {
            SCOPED_TRACE("seed " + std::to_string(seed) + ", cut after " + std::to_string(cut) + " lines");
            fs::remove(file);
            run_dialogue(std::vector<std::string>(lines.lines.begin(),
                                                  lines.lines.begin() + static_cast<std::ptrdiff_t>(cut)));
            const std::vector<std::string> rest = continuation(lines, cut, true);
            const DialogueRun continued = run_dialogue(rest);
            const std::string after = read_file(file);
            if (ionogram_ended_in_f2(lines, cut) == no_f2_points) {
                ASSERT_EQ(after, whole) << continued.screen;
            } else {
                fs::remove(file);
                run_dialogue(lines_of_the_continued_file(lines, cut));
                ASSERT_EQ(after, read_file(file)) << continued.screen;
            }
            // Only a session cut after its last ionogram has nothing left to
            // type after C: its time question meets the end of the input.
            const bool nothing_left = rest.size() == 3 && rest[2] == "C";
            EXPECT_EQ(continued.status, nothing_left ? 1 : 0) << continued.errors;
        }
    }
}

// ---------------------------------------------------------------- cut by a signal

// Runs tracekit in `directory` with its standard input on a pipe, standard
// output and error into .stdout and .stderr there.
//
//   file_size_limit  when above 0, writes beyond this many bytes fail (a full
//                    disk), and standard output goes to /dev/null
//
// Returns the process id; `input` receives the pipe's writing end.
pid_t start_tracekit(const fs::path& directory, int& input, rlim_t file_size_limit = 0) {
    int pipe_ends[2];
    if (pipe(pipe_ends) != 0) throw std::runtime_error("pipe failed");
    std::vector<std::string> environment = {"PATH=/usr/bin:/bin", "LC_ALL=C"};
    for (const char* name : {"ASAN_OPTIONS", "UBSAN_OPTIONS"}) {
        if (const char* value = std::getenv(name)) environment.push_back(std::string(name) + "=" + value);
    }
    std::vector<char*> envp;
    for (std::string& entry : environment) envp.push_back(entry.data());
    envp.push_back(nullptr);
    std::string binary = TRACEKIT_BINARY;
    char* argv[] = {binary.data(), nullptr};
    const std::string output = (directory / ".stdout").string();
    const std::string errors = (directory / ".stderr").string();

    const pid_t child = fork();
    if (child < 0) throw std::runtime_error("fork failed");
    if (child == 0) {
        // Under a size limit the screen goes nowhere: the limit binds every file.
        const int out = file_size_limit > 0 ? open("/dev/null", O_WRONLY)
                                            : open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int err = open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (out < 0 || err < 0 || chdir(directory.c_str()) != 0) _exit(127);
        dup2(pipe_ends[0], 0);
        dup2(out, 1);
        dup2(err, 2);
        close(pipe_ends[1]);
        if (file_size_limit > 0) {
            // SIGXFSZ stays at its default: the program itself makes a write
            // beyond the limit fail with EFBIG.
            const rlimit limit{file_size_limit, file_size_limit};
            setrlimit(RLIMIT_FSIZE, &limit);
        }
        restore_default_signals();
        execve(argv[0], argv, envp.data());
        _exit(127);
    }
    close(pipe_ends[0]);
    input = pipe_ends[1];
    return child;
}

// The first line of a file of /proc/PID, empty when it cannot be read.
std::string process_file_line(pid_t process, const char* name) {
    std::FILE* file = std::fopen(("/proc/" + std::to_string(process) + "/" + name).c_str(), "r");
    if (file == nullptr) return std::string();
    char text[512] = {};
    const bool read = std::fgets(text, sizeof text, file) != nullptr;
    std::fclose(file);
    return read ? std::string(text) : std::string();
}

// True when the process sleeps in a read of its standard input and the pipe
// `input` writes to is empty: every line written has been taken and answered.
// (A process woken by new input is runnable, not sleeping, until it has run.)
bool waiting_for_input(pid_t process, int input) {
    int unread = -1;
    if (ioctl(input, FIONREAD, &unread) != 0 || unread != 0) return false;
    const std::string status = process_file_line(process, "stat");
    const std::size_t name_end = status.rfind(')');
    const bool sleeping = name_end != std::string::npos && status.compare(name_end, 3, ") S") == 0;
    return sleeping && process_file_line(process, "syscall").rfind("0 0x0 ", 0) == 0;  // read(0, ...)
}

// Types `lines` into a fresh tracekit in `directory` and returns once it
// waits for the next answer. Returns the process id; `input` receives the
// pipe's writing end.
pid_t start_and_type(const fs::path& directory, const std::vector<std::string>& lines, int& input) {
    const pid_t child = start_tracekit(directory, input);
    const std::string text = ended_lines(lines, "\n");
    EXPECT_EQ(write(input, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!waiting_for_input(child, input) && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    EXPECT_TRUE(waiting_for_input(child, input)) << "tracekit never waited for its next answer";
    return child;
}

// Types `lines` into a fresh tracekit in `directory` and, once it waits for
// the next answer, sends it `signal_number`. Returns the wait status.
int interrupt_tracekit(const fs::path& directory, const std::vector<std::string>& lines, int signal_number) {
    int input = -1;
    const pid_t child = start_and_type(directory, lines, input);
    kill(child, signal_number);
    int status = 0;
    waitpid(child, &status, 0);
    close(input);
    return status;
}

TEST(SessionResume, SessionKilledBySignalAndContinuedGivesTheFileTypedInOneGo) {
    const Session session = generate_session(4);
    const testing::TemporaryDirectory scratch;
    const TypedSession in_process = typed_session(session, (scratch.path() / "A.DAT").string());
    const std::string whole = file_typed_in_one_go(session, in_process, in_process.lines[1]);
    const TypedSession lines = typed_session(session, "ION1.DAT");
    struct Case {
        const char* what;
        std::size_t cut;
        int signal_number;
    };
    const Case cases[] = {
        {"Ctrl-C in the station constants", station_start + 3, SIGINT},
        {"a closed terminal early in the second ionogram", lines.starts[1] + 3, SIGHUP},
        {"killed at the more-ionograms question", lines.completes[0] + 1, SIGTERM},
        {"Ctrl-C before the last answer of the last ionogram", lines.completes[3], SIGINT},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const testing::TemporaryDirectory run_scratch;
        const fs::path& directory = run_scratch.path();
        const std::vector<std::string> typed_before(lines.lines.begin(),
                                                    lines.lines.begin() + static_cast<std::ptrdiff_t>(c.cut));
        const int status = interrupt_tracekit(directory, typed_before, c.signal_number);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == c.signal_number) << "wait status " << status;
        EXPECT_FALSE(fs::exists(directory / ".ION1.DAT.lock")) << "the lock file goes with the session";

        RunOptions options;
        options.files_before["ION1.DAT"] = read_file(directory / "ION1.DAT");
        const testing::RunResult continued = run_tracekit(ended_lines(continuation(lines, c.cut, false), "\n"), options);
        EXPECT_EQ(continued.exit_status, 0) << continued.standard_error;
        EXPECT_EQ(continued.files.at("ION1.DAT"), whole);
        EXPECT_NE(continued.standard_output.find("The trace data file \"ION1.DAT\" has been created."),
                  std::string::npos);
    }
}

TEST(SessionResume, TwoDialoguesOnOneFile) {
    // The first continues the example file and waits at its time question;
    // the second, in this process, is sent to another name at once and never
    // looks at the file.
    const testing::TemporaryDirectory scratch;
    const fs::path& directory = scratch.path();
    const std::string complete = ended_lines(joined(example_header_lines, example_ionogram_lines), "\r\n");
    testing::write_file(directory / "ION1.DAT", complete);
    int input = -1;
    const pid_t first = start_and_type(directory, {"0", "ION1.DAT", "C"}, input);

    const std::string name = (directory / "ION1.DAT").string();
    const std::string other = (directory / "OTHER.DAT").string();
    std::istringstream in(ended_lines({"0", name, other}, "\n"));
    std::ostringstream out;
    std::ostringstream err;
    EXPECT_EQ(run_program(in, out, err, ProgramSettings{}), 1);
    EXPECT_EQ(out.str(), testing::start_screen + "\n" + testing::name_prompt + "NOTE: The file \"" + name +
                             "\" is being written by another tracekit; give another name.\n" +
                             testing::name_prompt + "                    INPUT STATION NAME= \n");
    EXPECT_EQ(err.str(), "tracekit: the input ended before the answer to \"INPUT STATION NAME=\"\n");
    EXPECT_EQ(read_file(other), "") << "the other name is taken as a new file";

    close(input);
    int status = 0;
    waitpid(first, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << "wait status " << status;
    EXPECT_EQ(read_file(directory / "ION1.DAT"), complete);
    EXPECT_FALSE(fs::exists(directory / ".ION1.DAT.lock")) << "the lock file goes with the session";
    EXPECT_FALSE(fs::exists(directory / ".OTHER.DAT.lock"));

    // Once the first has ended, the file is free again.
    std::istringstream again_in(ended_lines({"0", name}, "\n"));
    std::ostringstream again_out;
    std::ostringstream again_err;
    EXPECT_EQ(run_program(again_in, again_out, again_err, ProgramSettings{}), 1);
    EXPECT_NE(again_out.str().find("NOTE: The file \"" + name + "\" already exists.\n"), std::string::npos)
        << again_out.str();
}

// ---------------------------------------------------------------- the question

const std::string start_screen = testing::start_screen + "\n" + testing::name_prompt;
const std::string exists = "NOTE: The file \"ION1.DAT\" already exists.\n";
const std::string question = "Continue it (C), overwrite it (Y) or give another name (N)? ";

// The example file, then a second ionogram stopped after its first E point.
const std::vector<std::string> complete_lines = joined(example_header_lines, example_ionogram_lines);
const std::vector<std::string> interrupted_lines =
    joined(complete_lines, {" 1995    6   15   12   15    0", "    2.950", "    1.500  105.000"});

TEST(SessionResume, QuestionAndItsAnswers) {
    const std::string holds =
        "It holds the station \"TEST STATION\" and 1 ionogram, the last at 1995-06-15 12:00:00 UT.\n"
        "NOTE: The last ionogram (1995-06-15 12:15:00 UT) is incomplete; continuing will enter it again.\n";
    const std::string time_question =
        "\n"
        "INPUT Observation Time - the Universal Time.\n"
        "(YEAR,MONTH,DATE,UT-HOUR,MINUTE,SECOND):\n"
        "                   YYYY,MM,DD,HH,MM,SS= \n";
    struct Case {
        std::vector<std::string> answers;  // to the question, the last one taken
        std::string screen_after;          // what follows the last question
        std::vector<std::string> file;     // the file once the input has ended
        const char* stopped_at;            // the question the input ended at
    };
    const std::string continued = testing::reference_values_screen + time_question;
    const Case cases[] = {
        {{"C"}, continued, complete_lines, "YYYY,MM,DD,HH,MM,SS="},
        {{"c"}, continued, complete_lines, "YYYY,MM,DD,HH,MM,SS="},
        {{"", "x", "Continue"}, continued, complete_lines, "YYYY,MM,DD,HH,MM,SS="},
        {{"Y"}, "                    INPUT STATION NAME= \n", {}, "INPUT STATION NAME="},
        {{"yes"}, "                    INPUT STATION NAME= \n", {}, "INPUT STATION NAME="},
        {{"N"}, testing::name_prompt + "\n", interrupted_lines, "ENTER your f-h' data file PATH+NAME:"},
        {{"n"}, testing::name_prompt + "\n", interrupted_lines, "ENTER your f-h' data file PATH+NAME:"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("answers ending with '" + c.answers.back() + "'");
        RunOptions options;
        options.files_before["ION1.DAT"] = ended_lines(interrupted_lines, "\r\n");
        const testing::RunResult run = run_tracekit(ended_lines(joined({"0", "ION1.DAT"}, c.answers), "\n"), options);
        std::string expected = start_screen + exists + holds;
        for (std::size_t k = 0; k < c.answers.size(); ++k) expected += question;
        EXPECT_EQ(run.standard_output, expected + c.screen_after);
        EXPECT_EQ(run.standard_error,
                  std::string("tracekit: the input ended before the answer to \"") + c.stopped_at + "\"\n");
        EXPECT_EQ(run.files.at("ION1.DAT"), c.file.empty() ? std::string() : ended_lines(c.file, "\r\n"));
    }
}

TEST(SessionResume, EndMarkerAfterTheLastIonogramIsRemovedWhenContinued) {
    const std::string complete = ended_lines(complete_lines, "\r\n");
    const std::string notes =
        "It holds the station \"TEST STATION\" and 1 ionogram, the last at 1995-06-15 12:00:00 UT.\n"
        "NOTE: The file ends with an end marker after its last ionogram; continuing removes it.\n";
    for (const std::string marker : {"\r\n", "    0    0    0    0    0    0\r\n"}) {
        SCOPED_TRACE("marker '" + marker.substr(0, marker.size() - 2) + "'");
        RunOptions options;
        options.files_before["ION1.DAT"] = complete + marker;
        const testing::RunResult kept = run_tracekit(ended_lines({"0", "ION1.DAT", "N"}, "\n"), options);
        EXPECT_EQ(kept.standard_output, start_screen + exists + notes + question + testing::name_prompt + "\n");
        EXPECT_EQ(kept.files.at("ION1.DAT"), complete + marker) << "N leaves the file as it is";

        const testing::RunResult continued = run_tracekit(
            ended_lines({"0", "ION1.DAT", "C", "1995 6 15 13 0 0", "3.0", "1.5 106", "3.0 131", "99", "7.0", "4.3 220",
                         "7.0 340", "n"},
                        "\n"),
            options);
        EXPECT_EQ(continued.exit_status, 0) << continued.standard_error;
        EXPECT_NE(continued.standard_output.find(exists + notes + question), std::string::npos)
            << continued.standard_output;
        EXPECT_EQ(continued.files.at("ION1.DAT"), complete + ended_lines(testing::later_ionogram_lines, "\r\n"));
    }
}

TEST(SessionResume, ContinuedSessionEndsAsANewOne) {
    // The example's station with no ionogram yet: the file holds two lines.
    RunOptions options;
    options.files_before["ION1.DAT"] = ended_lines(example_header_lines, "\r\n");
    const testing::RunResult run =
        run_tracekit(ended_lines({"0", "ION1.DAT", "C", "1995 6 15 12 0 0", "2.95", "1.5 105", "2.0 108", "2.95 130",
                                  "4.2", "3.0 180", "4.2 210", "7.5", "4.3 215", "6.0 250", "7.5 350", "n"},
                                 "\n"),
                     options);
    EXPECT_EQ(run.exit_status, 0) << run.standard_error;
    EXPECT_NE(run.standard_output.find(exists + "It holds the station \"TEST STATION\" and 0 ionograms.\n" + question),
              std::string::npos)
        << run.standard_output;
    const std::string end =
        "\n"
        "The trace data file \"ION1.DAT\" has been created.\n"
        "Now you can type \"tracekit\" to invoke the\n"
        "Program and select OPTION 1 to transform it\n"
        "into PRX format.\n";
    ASSERT_GE(run.standard_output.size(), end.size());
    EXPECT_EQ(run.standard_output.substr(run.standard_output.size() - end.size()), end);
    EXPECT_EQ(run.files.at("ION1.DAT"), ended_lines(complete_lines, "\r\n"));
}

// ---------------------------------------------------------------- what a file allows

TEST(SessionResume, SurveyOfExistingFiles) {
    const std::string header = ended_lines(example_header_lines, "\r\n");
    const std::string complete = ended_lines(complete_lines, "\r\n");
    std::vector<std::string> damaged_f1 = complete_lines;
    damaged_f1[8] = "    four";  // foF1, line 9
    std::vector<std::string> month_13 = complete_lines;
    month_13[2] = " 1995   13   15   12    0    0";
    std::vector<std::string> latitude_95 = complete_lines;
    latitude_95[1] = "   95.000   25.000    1.400  -60.000  100.000";
    // Outside the range by less than 0.001: shown with the digits that tell.
    std::vector<std::string> sunspots_over = complete_lines;
    sunspots_over[1] = "  -30.500   25.000    1.400  -60.000 250.0001";
    std::vector<std::string> name_with_return = complete_lines;
    name_with_return[0] = "TEST\rSTATION";
    std::vector<std::string> with_zero_byte = complete_lines;
    with_zero_byte[4] = std::string("    1.500") + '\0' + " 105.000";
    const std::vector<std::string> without_last_end(complete_lines.begin(), complete_lines.end() - 1);
    const std::string f1_ended = ended_lines({complete_lines.begin(), complete_lines.end() - 5}, "\r\n");
    std::string lf_only;
    for (const std::string& line : complete_lines) lf_only += line + "\n";
    const std::string no_constants = " NOTE: The file holds no station constants, so it cannot be continued.";
    const auto line_reason = [](int line) {
        return " NOTE: Line " + std::to_string(line) +
               " cannot be read as a trace data file, so it cannot be continued.";
    };

    struct Case {
        const char* what;
        std::string content;
        std::string reason;              // empty: the file can be continued
        int complete_ionograms;
        std::size_t complete_end;        // bytes kept when continuing
        bool incomplete_time_known;
    };
    const Case cases[] = {
        {"the example, complete", complete, "", 1, complete.size(), false},
        {"the station lines alone", header, "", 0, header.size(), false},
        {"stopped after a time line", complete + " 1995    6   15   12   15    0\r\n", "", 1, complete.size(), true},
        {"stopped inside the F2 trace", ended_lines(without_last_end, "\r\n"), "", 0, header.size(), true},
        // The F2 end line ends the ionogram with its line ending or without
        // (as an editor may save it), whole or in part, as the conversion reads it.
        {"the last end line without its line ending", complete.substr(0, complete.size() - 2), "", 1,
         complete.size() - 2, false},
        {"the last line ending cut before its line feed", complete.substr(0, complete.size() - 1), "", 1,
         complete.size() - 1, false},
        {"the last end line in another case, without its line ending", complete.substr(0, complete.size() - 5) + "End",
         "", 1, complete.size() - 2, false},
        {"the last end line written in part", complete.substr(0, complete.size() - 3), "", 0, header.size(), true},
        {"the last point line written in part", ended_lines(without_last_end, "\r\n").substr(0, complete.size() - 13),
         "", 0, header.size(), true},
        {"an F1 end line without its line ending", f1_ended.substr(0, f1_ended.size() - 2), "", 0, header.size(),
         true},
        {"a time line written in part", complete + " 1995    6", "", 1, complete.size(), false},
        {"lines ended by LF alone", lf_only + " 1995    6   15   12   15    0\n", "", 1, lf_only.size(), true},
        {"the station name alone", "TEST STATION\r\n", no_constants, 0, 0, false},
        {"the constants written in part", "TEST STATION\r\n  -30.500   25.0", no_constants, 0, 0, false},
        {"an unreadable critical frequency", ended_lines(damaged_f1, "\r\n"), line_reason(9), 0, 0, false},
        {"damage inside the last ionogram",
         complete + ended_lines({" 1995    6   15   12   15    0", "x", "   END"}, "\r\n"), line_reason(19), 0, 0,
         false},
        {"a date that does not exist", ended_lines(month_13, "\r\n"), line_reason(3), 0, 0, false},
        {"a blank line that ends the data, removed when continued", complete + "\r\n", "", 1, complete.size(), false},
        {"a latitude the station setup refuses", ended_lines(latitude_95, "\r\n"),
         " NOTE: The file cannot be continued: on line 2 the latitude 95.000 lies outside what the dialogue takes "
         "(-90 to 90).",
         0, 0, false},
        {"a zero byte", ended_lines(with_zero_byte, "\r\n"), line_reason(5), 0, 0, false},
        {"a line longer than any reader takes", header + std::string(longest_line_length + 1, '1') + "\r\n",
         line_reason(3), 0, 0, false},
        {"a sunspot number just above the range", ended_lines(sunspots_over, "\r\n"),
         " NOTE: The file cannot be continued: on line 2 the sunspot number 250.0001 lies outside what the dialogue "
         "takes (0 to 250).",
         0, 0, false},
        {"a station name the station setup refuses", ended_lines(name_with_return, "\r\n"),
         " NOTE: The file cannot be continued: on line 1 the station name holds a carriage return, which a PRX "
         "record cannot hold.",
         0, 0, false},
        {"a PRX file, whose line 2 reads as constants",
         ended_lines(testing::example_prx_record_lines("   3.000", "   4.000"), "\r\n"),
         " NOTE: The file cannot be continued: on line 2 the gyrofrequency 0.000 lies outside what the dialogue "
         "takes (above 0 and at most 2.5 MHz).",
         0, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::istringstream file(c.content);
        const TraceFileSurvey survey = survey_trace_file(file);
        EXPECT_EQ(survey.continuable, c.reason.empty());
        EXPECT_EQ(survey.reason, c.reason);
        if (!survey.continuable) continue;
        EXPECT_EQ(survey.point.complete_ionograms, c.complete_ionograms);
        EXPECT_EQ(survey.point.complete_end, c.complete_end);
        EXPECT_EQ(survey.point.file_size, c.content.size());
        EXPECT_EQ(survey.point.incomplete_time_known, c.incomplete_time_known);
        EXPECT_EQ(survey.point.station.station_name, "TEST STATION" + std::string(108, ' '));
        EXPECT_EQ(survey.point.station.latitude, -30.5f);
        EXPECT_EQ(survey.point.station.sunspot_number, 100.0f);
    }
}

// A file saved without a line ending after its last end line is continued
// after that ionogram, as the same file with it is: the line ending is added.
TEST(SessionResume, ALastEndLineWithoutItsLineEndingIsKept) {
    const std::string complete = ended_lines(complete_lines, "\r\n");
    const std::string typed = ended_lines({"0", "ION1.DAT", "C", "1995,6,15,13,0,0", "2.9", "1.5 105", "END", "99",
                                           "7.4", "4.3 215", "7.4 340", "N"},
                                          "\n");
    const auto continued = [&typed](const std::string& content) {
        RunOptions options;
        options.files_before["ION1.DAT"] = content;
        options.with_ursi_maps = true;
        return run_tracekit(typed, options);
    };
    const testing::RunResult ended = continued(complete);
    ASSERT_EQ(ended.exit_status, 0) << ended.standard_error;
    // The line feed cut, or the whole line ending: the same file as continued
    // from the whole one, the line ending made whole first.
    for (const std::size_t cut : {1, 2}) {
        SCOPED_TRACE("the last " + std::to_string(cut) + " characters cut");
        const testing::RunResult run = continued(complete.substr(0, complete.size() - cut));
        EXPECT_EQ(run.exit_status, 0) << run.standard_error;
        EXPECT_NE(run.standard_output.find("It holds the station \"TEST STATION\" and 1 ionogram, the last at "
                                           "1995-06-15 12:00:00 UT.\n"),
                  std::string::npos)
            << run.standard_output;
        EXPECT_EQ(run.standard_output.find("incomplete"), std::string::npos) << run.standard_output;
        EXPECT_EQ(run.files.at("ION1.DAT"), ended.files.at("ION1.DAT"));
    }
    // An end line cut inside its word is a write that stopped: the ionogram
    // is incomplete, and continuing enters it again.
    for (const std::size_t cut : {3, 4}) {
        SCOPED_TRACE("the last " + std::to_string(cut) + " characters cut");
        const testing::RunResult run = continued(complete.substr(0, complete.size() - cut));
        EXPECT_EQ(run.exit_status, 0) << run.standard_error;
        EXPECT_NE(run.standard_output.find("The last ionogram (1995-06-15 12:00:00 UT) is incomplete"),
                  std::string::npos)
            << run.standard_output;
        const std::string header = ended_lines(example_header_lines, "\r\n");
        EXPECT_EQ(run.files.at("ION1.DAT"), header + ended.files.at("ION1.DAT").substr(complete.size()));
    }
}

// A station name read from the file cannot drive the terminal: its control
// characters are shown escaped.
TEST(SessionResume, StationNameIsShownWithItsControlCharactersEscaped) {
    std::vector<std::string> lines = complete_lines;
    lines[0] = "TEST \x1b[31mRED\x1b[0m\tSTATION";
    RunOptions options;
    options.files_before["ION1.DAT"] = ended_lines(lines, "\r\n");
    const testing::RunResult run = run_tracekit(ended_lines({"0", "ION1.DAT", "n"}, "\n"), options);
    EXPECT_NE(run.standard_output.find("It holds the station \"TEST \\x1B[31mRED\\x1B[0m\\x09STATION\" and 1 "
                                       "ionogram"),
              std::string::npos)
        << run.standard_output;
    EXPECT_EQ(run.standard_output.find('\x1b'), std::string::npos);
}

TEST(SessionResume, FileThatCannotBeContinuedKeepsTheOverwriteQuestion) {
    const std::string prx = ended_lines(testing::example_prx_record_lines("   3.000", "   4.000"), "\r\n");
    RunOptions options;
    options.files_before["ION1.DAT"] = prx;
    const testing::RunResult refused = run_tracekit(ended_lines({"0", "ION1.DAT", "c"}, "\n"), options);
    EXPECT_EQ(refused.standard_output,
              start_screen + exists +
                  "NOTE: The file cannot be continued: on line 2 the gyrofrequency 0.000 lies outside what the "
                  "dialogue takes (above 0 and at most 2.5 MHz).\n"
                  "Overwrite it? (Y/N): " + testing::name_prompt + "\n");
    EXPECT_EQ(refused.files.at("ION1.DAT"), prx) << "C is no answer to this question";

    const testing::RunResult overwritten = run_tracekit(ended_lines({"0", "ION1.DAT", "y", "NEW"}, "\n"), options);
    EXPECT_EQ(overwritten.files.at("ION1.DAT"), "NEW\r\n");
}

TEST(SessionResume, FullDiskIsReportedAsForANewFile) {
    const std::string interrupted = ended_lines(interrupted_lines, "\r\n");
    const std::string complete = ended_lines(complete_lines, "\r\n");
    // Nothing may grow the file beyond what it holds once cut.
    const testing::TemporaryDirectory scratch;
    const fs::path& directory = scratch.path();
    testing::write_file(directory / "ION1.DAT", interrupted);
    int input = -1;
    const pid_t child = start_tracekit(directory, input, complete.size());
    const std::string answers = ended_lines({"0", "ION1.DAT", "C", "95 6 15 13 0 0"}, "\n");
    EXPECT_EQ(write(input, answers.data(), answers.size()), static_cast<ssize_t>(answers.size()));
    close(input);
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << "wait status " << status;
    EXPECT_EQ(read_file(directory / ".stderr"),
              "tracekit: cannot write to the trace data file \"ION1.DAT\": File too large\n");
    EXPECT_EQ(read_file(directory / "ION1.DAT"), complete) << "the cut is kept, nothing half-written is added";
}

TEST(SessionResume, ReadOnlyFileIsReportedAsForANewFile) {
    if (geteuid() == 0) GTEST_SKIP() << "root may write any file";
    const std::string interrupted = ended_lines(interrupted_lines, "\r\n");
    const testing::TemporaryDirectory scratch;
    const std::string read_only = (scratch.path() / "ION1.DAT").string();
    testing::write_file(read_only, interrupted);
    fs::permissions(read_only, fs::perms::owner_read);
    std::istringstream in(ended_lines({"0", read_only, "C"}, "\n"));
    std::ostringstream out;
    std::ostringstream err;
    EXPECT_EQ(run_program(in, out, err, ProgramSettings{}), 1);
    EXPECT_NE(out.str().find(question + "ERROR: Cannot open \"" + read_only + "\": Permission denied\n" +
                             testing::name_prompt),
              std::string::npos)
        << out.str();
    EXPECT_EQ(read_file(read_only), interrupted) << "a file that cannot be written is not cut";
}

}  // namespace
}  // namespace tracekit
