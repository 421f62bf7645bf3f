// How `tracekit scale` starts or refuses to: its command line, files it
// cannot scale, and one writer per trace data file, with another service or
// with an OPTION 0 session.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "support/examples.hpp"
#include "support/run_tracekit.hpp"
#include "support/temporary_directory.hpp"
#include "web/running_service.hpp"

namespace tracekit {
namespace {

namespace fs = std::filesystem;
using testing::ended_lines;
using testing::RunOptions;

// Runs the built tracekit as a process of its own and checks its exit status, its messages and the
// files it leaves. Runs that must end by themselves go through run_tracekit, which hands back
// output and files afterwards; a RunningService stays alive so that a second writer can be tried
// against it. In the tests of one writer the holder of the file starts first, the other is refused
// while it runs, and the holder ends before the file's bytes are compared. The header text is the
// file content with which a service does start.
const std::string header = ended_lines(testing::example_header_lines, "\r\n");

// Each case runs to its end in turn. Command-line faults exit with 2 and a pointer to the usage,
// file contents that cannot be scaled exit with 1 and name the file.
TEST(ScaleStart, RefusedCommandLinesAndFiles) {
    struct Case {
        const char* what;
        std::vector<std::string> arguments;
        std::map<std::string, std::string> files;
        int status;
        std::string error;
    };
    const std::string usage = " (tracekit --help shows the usage)\n";
    const Case cases[] = {
        {"no file", {"scale"}, {}, 2, "tracekit: scale needs a trace data file" + usage},
        {"two files", {"scale", "A.DAT", "B.DAT"}, {}, 2, "tracekit: scale serves one trace data file" + usage},
        {"a PRX file's name", {"scale", "DAY.PRX"}, {}, 2,
         "tracekit: \"DAY.PRX\" is named like a PRX file, not a trace data file" + usage},
        {"a port that is no number", {"scale", "A.DAT", "--port", "http"}, {}, 2,
         "tracekit: the port must be a whole number from 0 to 65535, not \"http\"" + usage},
        {"a port too large", {"scale", "A.DAT", "--port=65536"}, {}, 2,
         "tracekit: the port must be a whole number from 0 to 65535, not \"65536\"" + usage},
        {"an option it does not take", {"scale", "A.DAT", "--host", "0.0.0.0"}, {}, 2,
         "tracekit: unknown option \"--host\" for scale" + usage},
        {"a date that does not exist", {"scale", "BAD.DAT"},
         {{"BAD.DAT", header + ended_lines({" 1995   13   15   12    0    0", "   99.000", "   END"}, "\r\n")}}, 1,
         "tracekit: BAD.DAT: line 3 cannot be read as a trace data file; it is left as it is\n"},
        {"a station name alone", {"scale", "NAME.DAT"}, {{"NAME.DAT", "TEST STATION\r\n"}}, 1,
         "tracekit: NAME.DAT: it holds no whole station constants; it is left as it is\n"},
        {"a PRX file under another name", {"scale", "ION.DAT"},
         {{"ION.DAT", ended_lines(testing::example_prx_record_lines("   3.000", "   4.000"), "\r\n")}}, 1,
         "tracekit: ION.DAT: on line 2 the gyrofrequency 0.000 lies outside what the dialogue takes (above 0 and at "
         "most 2.5 MHz); it is left as it is\n"},
        {"a sunspot number the station setup refuses", {"scale", "SUN.DAT"},
         {{"SUN.DAT", ended_lines({"TEST STATION", "  -30.500   25.000    1.400  -60.000  260.000"}, "\r\n")}}, 1,
         "tracekit: SUN.DAT: on line 2 the sunspot number 260.000 lies outside what the dialogue takes (0 to 250); "
         "it is left as it is\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RunOptions options;
        options.arguments = c.arguments;
        options.files_before = c.files;
        // A service that started by mistake would go on serving, so the run needs a deadline to
        // end.
        options.deadline_seconds = 60;
        const testing::RunResult run = run_tracekit("", options);
        EXPECT_EQ(run.exit_status, c.status);
        EXPECT_EQ(run.standard_output, "");
        EXPECT_EQ(run.standard_error, c.error);
        // A file it refuses is left as it was, and no lock file stays.
        for (const auto& [name, content] : c.files) EXPECT_EQ(run.files.at(name), content);
        // The loop above finds a changed or missing file; the count finds an added one. For the
        // cases without files it must be 0, so A.DAT may not have been created either.
        EXPECT_EQ(run.files.size(), c.files.size());
    }
}

// The first service is given no port and keeps the one it shows until the second run is over.
TEST(ScaleStart, AMissingFileIsCreatedAndAPortInUseIsReported) {
    testing::TemporaryDirectory scratch;
    testing::RunningService first(scratch.path(), "NEW.DAT");
    ASSERT_TRUE(first.started()) << first.first_line << first.standard_error();
    EXPECT_TRUE(fs::exists(scratch.path() / "NEW.DAT"));
    EXPECT_EQ(fs::file_size(scratch.path() / "NEW.DAT"), 0u);
    // The token is written in hexadecimal, 4 bits a digit: 64 * 4 = 256.
    EXPECT_EQ(first.token.size(), 64u) << "256 bits";

    RunOptions options;
    // Another file name, so that the port alone can be the reason for the refusal.
    options.arguments = {"scale", "OTHER.DAT", "--port", std::to_string(first.port)};
    options.deadline_seconds = 60;
    const testing::RunResult second = run_tracekit("", options);
    EXPECT_EQ(second.exit_status, 1);
    // rfind from position 0 matches only at the start, so this compares the beginning of the
    // message and leaves the system's reason after it open.
    EXPECT_EQ(second.standard_error.rfind("tracekit: cannot listen on 127.0.0.1:" + std::to_string(first.port), 0), 0u)
        << second.standard_error;
    EXPECT_EQ(first.stop(), 0);
}

// Each case fails at a different point of the start or by a different kind of file; afterwards the
// run's folder may hold its links but no file, and the folder the links lead to only the FIFO.
TEST(ScaleStart, AStartThatFailsLeavesNoFileBehind) {
    // A port that a listener of the test holds.
    const int listener = socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(listener, 0);
    // The port stays 0 here, so bind lets the kernel pick a free one; getsockname reads back
    // which, in network byte order.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(listen(listener, 1), 0);
    ASSERT_EQ(getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length), 0);
    const std::string held_port = std::to_string(ntohs(address.sin_port));
    // A FIFO and a device, reached by links from the run's folder.
    testing::TemporaryDirectory elsewhere;
    const fs::path fifo = elsewhere.path() / "fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);

    struct Case {
        const char* what;
        std::vector<std::string> arguments;
        std::map<std::string, std::string> links;
        testing::Descriptor output;
        std::string error;
    };
    const Case cases[] = {
        {"a port in use", {"scale", "MONDAY.DAT", "--port", held_port}, {}, testing::Descriptor::file,
         "tracekit: cannot listen on 127.0.0.1:" + held_port + ": Address already in use\n"},
        {"no standard output", {"scale", "MONDAY.DAT"}, {}, testing::Descriptor::closed,
         "tracekit: cannot write to standard output: Bad file descriptor\n"},
        {"a FIFO", {"scale", "PIPE.DAT"}, {{"PIPE.DAT", fifo.string()}}, testing::Descriptor::file,
         "tracekit: \"PIPE.DAT\" is not a regular file\n"},
        {"a device", {"scale", "NULL.DAT"}, {{"NULL.DAT", "/dev/null"}}, testing::Descriptor::file,
         "tracekit: \"NULL.DAT\" is not a regular file\n"},
        // The file made where the link leads is removed, and the link stays.
        {"no standard output, FILE a link to no file yet", {"scale", "LATER.DAT"},
         {{"LATER.DAT", (elsewhere.path() / "LATER.DAT").string()}}, testing::Descriptor::closed,
         "tracekit: cannot write to standard output: Bad file descriptor\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RunOptions options;
        options.arguments = c.arguments;
        options.links_before = c.links;
        options.standard_output = c.output;
        // Opening a FIFO can block until its other end is opened, so a run that tried it would
        // hang without the deadline.
        options.deadline_seconds = 20;
        const testing::RunResult run = run_tracekit("", options);
        EXPECT_EQ(run.exit_status, 1);
        EXPECT_EQ(run.standard_error, c.error);
        // The message is evaluated only when the check fails, so begin() is not dereferenced on an
        // empty map.
        EXPECT_TRUE(run.files.empty()) << run.files.begin()->first << " is left";
        // is_symlink looks at the link itself, so it holds for a link whose target does not exist
        // too.
        for (const auto& [name, target] : c.links) EXPECT_TRUE(fs::is_symlink(run.directory / name)) << name;
    }
    EXPECT_EQ(fs::status(fifo).type(), fs::file_type::fifo);
    // The one entry is the FIFO, so this also shows that the LATER.DAT made through its link is
    // gone.
    EXPECT_EQ(std::distance(fs::directory_iterator(elsewhere.path()), fs::directory_iterator()), 1)
        << "no lock file beside the FIFO";
    // Held until here, as the first case needs the port taken while it runs.
    close(listener);
}

// Waits until a file holds a text, up to a deadline. Returns whether it came.
bool wait_for_text(const fs::path& file, const std::string& text) {
    // A steady clock keeps the deadline right when the system's time is set meanwhile.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < end) {
        // The file may not exist yet or hold only part of the text, so it is read anew in each
        // round.
        if (fs::exists(file) && testing::read_file(file).find(text) != std::string::npos) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

// The first service holds DAY.DAT through both attempts; neither they nor its own end may change a
// byte of it.
TEST(ScaleStart, AServiceBesideAnotherServiceOrAnOption0Session) {
    testing::TemporaryDirectory scratch;
    const fs::path day = scratch.path() / "DAY.DAT";
    testing::write_file(day, header);
    testing::RunningService first(scratch.path(), "DAY.DAT");
    ASSERT_TRUE(first.started()) << first.standard_error();

    // A second service on the same file is refused.
    testing::RunningService second(scratch.path(), "DAY.DAT");
    EXPECT_FALSE(second.started());
    // The second service has ended by itself, so stop returns its own exit status rather than -1.
    EXPECT_EQ(second.stop(), 1);
    EXPECT_EQ(second.standard_error(), "tracekit: DAY.DAT is being written by another tracekit\n");

    // OPTION 0 on the file is sent to another name.
    RunOptions options;
    options.deadline_seconds = 60;
    // The dialogue runs in a folder of its own, so it is given the full path of the file.
    const testing::RunResult dialogue = run_tracekit(ended_lines({"0", day.string()}, "\n"), options);
    EXPECT_NE(dialogue.standard_output.find("NOTE: The file \"" + day.string() +
                                            "\" is being written by another tracekit; give another name."),
              std::string::npos)
        << dialogue.standard_output;
    EXPECT_EQ(first.stop(), 0);
    EXPECT_EQ(testing::read_file(day), header);
}

// A hold tied to the name as typed would let both writers in here; the pairs check that it is tied
// to the file reached.
TEST(ScaleStart, TwoNamesOfOneFileAreOneWriter) {
    // The file, a link to it, and a link to its folder.
    testing::TemporaryDirectory scratch;
    fs::create_directory(scratch.path() / "real");
    testing::write_file(scratch.path() / "real" / "R.DAT", header);
    // A relative target is resolved from the folder of the link, so both links lead into scratch.
    fs::create_symlink("real/R.DAT", scratch.path() / "link.DAT");
    fs::create_symlink("real", scratch.path() / "folder");
    struct Case {
        const char* served;  // the name the service is given
        const char* other;   // the name the second writer gives
    };
    // The file's link is tried as the holder's name and as the second writer's; in the last pair
    // neither name is the plain path.
    const Case cases[] = {{"link.DAT", "real/R.DAT"}, {"real/R.DAT", "link.DAT"}, {"folder/R.DAT", "link.DAT"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.served) + " served, then " + c.other);
        testing::RunningService first(scratch.path(), c.served);
        ASSERT_TRUE(first.started()) << first.standard_error();
        testing::RunningService second(scratch.path(), c.other);
        EXPECT_FALSE(second.started());
        EXPECT_EQ(second.stop(), 1);
        EXPECT_EQ(second.standard_error(), std::string("tracekit: ") + c.other + " is being written by another tracekit\n");

        // OPTION 0 on the other name is sent to another name.
        const std::string other = (scratch.path() / c.other).string();
        RunOptions options;
        options.deadline_seconds = 60;
        const testing::RunResult dialogue = run_tracekit(ended_lines({"0", other}, "\n"), options);
        EXPECT_NE(dialogue.standard_output.find("NOTE: The file \"" + other +
                                                "\" is being written by another tracekit; give another name."),
                  std::string::npos)
            << dialogue.standard_output;
        // The file must be free again before the next round serves it under another name.
        EXPECT_EQ(first.stop(), 0);
    }
    EXPECT_EQ(testing::read_file(scratch.path() / "real" / "R.DAT"), header);
    EXPECT_TRUE(fs::is_symlink(scratch.path() / "link.DAT"));
}

// The roles are turned round: the dialogue holds the file and the service is refused. The callback
// feeds the dialogue step by step, since it must stand still at a question while the service tries
// to start.
TEST(ScaleStart, AServiceOnAFileThatOption0IsWriting) {
    // The dialogue reads its answers from a FIFO, so that it waits with the file open.
    testing::TemporaryDirectory fifo_place;
    const fs::path answers = fifo_place.path() / "answers";
    ASSERT_EQ(mkfifo(answers.c_str(), 0600), 0);
    RunOptions options;
    options.input_path = answers.string();
    options.deadline_seconds = 60;
    // No exit status is -2, so this value left at the end shows that no service was tried.
    int service_status = -2;
    std::string service_error;
    options.while_running = [&](pid_t, const fs::path& directory) {
        // This open blocks until the dialogue has opened the FIFO for reading. A failed ASSERT in
        // here leaves only the callback, and the checks after the run still follow.
        const int writer = open(answers.c_str(), O_WRONLY);
        ASSERT_GE(writer, 0);
        const std::string typed = "0\nDAY.DAT\n";
        ASSERT_EQ(write(writer, typed.data(), typed.size()), static_cast<ssize_t>(typed.size()));
        // The question for the station comes after the file name was taken, so the service starts
        // only once the dialogue has the file.
        if (wait_for_text(directory / ".stdout", "INPUT STATION NAME")) {
            testing::RunningService service(directory, "DAY.DAT");
            EXPECT_FALSE(service.started());
            service_status = service.stop();
            service_error = service.standard_error();
        } else {
            // Unlike an ASSERT this does not return, so the dialogue still gets its answer and the
            // end of its input.
            ADD_FAILURE() << "the dialogue did not ask for the station";
        }
        const std::string station = "TEST STATION\n";
        ASSERT_EQ(write(writer, station.data(), station.size()), static_cast<ssize_t>(station.size()));
        // Closing the only writer gives the dialogue the end of its input.
        close(writer);
    };
    const testing::RunResult dialogue = run_tracekit("", options);
    EXPECT_EQ(service_status, 1);
    EXPECT_EQ(service_error, "tracekit: DAY.DAT is being written by another tracekit\n");
    // The 12 characters typed with LF stand in the file with CR LF, 14 bytes, and nothing of the
    // service's is among them.
    EXPECT_EQ(dialogue.files.at("DAY.DAT"), "TEST STATION\r\n") << "the dialogue's file is its own";
}

}  // namespace
}  // namespace tracekit
