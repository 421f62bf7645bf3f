// Every trace data file that OPTION 0 completes without a note that OPTION 1
// cannot convert one of its ionograms converts without error, and no PRX
// record it gives holds a field of asterisks: checked on seeded generated
// sessions full of edge values, refused answers among them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "conversion/trace_conversion.hpp"
#include "support/dialogue_session.hpp"
#include "support/run_tracekit.hpp"
#include "support/session_generator.hpp"
#include "support/temporary_directory.hpp"
#include "support/outcome_text.hpp"

namespace tracekit {
namespace {

using testing::ended_lines;
using testing::SessionGenerator;

const std::string note_opening = "NOTE: OPTION 1 cannot convert this ionogram: ";
const std::string f2_header = "INPUT F2-Trace data:";

// Number of times `part` occurs in `text` before position `end`.
int occurrences(const std::string& text, const std::string& part, std::size_t end = std::string::npos) {
    int count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos && at < end; at = text.find(part, at + 1)) {
        ++count;
    }
    return count;
}

TEST(Option0Property, EveryFileCompletedWithoutANoteConverts) {
    SessionGenerator generator(20240612u);
    testing::TemporaryDirectory scratch;
    const std::filesystem::path file_name = scratch.path() / "GENERATED.DAT";
    int completed_sessions = 0;
    int noted_sessions = 0;
    int converted_records = 0;
    const int sessions = 300;
    for (int k = 0; k < sessions; ++k) {
        const std::vector<std::string> answers = generator.session();
        const testing::DialogueSession session = testing::run_dialogue_session(answers, file_name);
        if (!session.completed) continue;
        ++completed_sessions;
        const std::string& file = session.file;
        const std::string& screen = session.screen;
        SCOPED_TRACE("session " + std::to_string(k) + "\n" + ended_lines(answers, "\n") + "\nfile:\n" + file);

        std::istringstream trace_file(file);
        std::ostringstream prx_file;
        RunRecords records;
        records.coefficients.primary_directory = "/nonexistent/tracekit-ursi";
        const ConversionOutcome outcome = convert_trace_stream(trace_file, &prx_file, records);
        converted_records += outcome.records_written;
        ASSERT_EQ(prx_file.str().find('*'), std::string::npos) << prx_file.str();

        const std::size_t first_note = screen.find(note_opening);
        if (first_note == std::string::npos) {
            ASSERT_FALSE(outcome.fault) << testing::fault_message(outcome) << testing::fault_line_record(outcome);
            ASSERT_EQ(outcome.records_written, occurrences(screen, f2_header));
            continue;
        }
        ++noted_sessions;
        // The conversion stops at the first ionogram with a note, with its message.
        ASSERT_TRUE(outcome.fault);
        ASSERT_EQ(outcome.records_written, occurrences(screen, f2_header, first_note) - 1);
        const std::string note = screen.substr(first_note, screen.find('\n', first_note) - first_note);
        const std::size_t grid = note.find(" grid needs ");
        if (grid == std::string::npos) {
            ASSERT_EQ(note, note_opening + testing::fault_message(outcome).substr(1));
        } else {
            // "its F2 grid needs ...": OPTION 1 refuses that layer's trace.
            const std::size_t layer = note_opening.size() + 4;
            ASSERT_EQ(testing::fault_message(outcome), " " + note.substr(layer, grid - layer) + " TRACE DATA ERROR!");
        }
    }
    // The generator must reach both sides of the checks to prove anything.
    EXPECT_GT(completed_sessions, sessions / 2);
    EXPECT_GT(noted_sessions, sessions / 20);
    EXPECT_GT(completed_sessions - noted_sessions, sessions / 5);
    EXPECT_GT(converted_records, sessions / 2);
}

}  // namespace
}  // namespace tracekit
