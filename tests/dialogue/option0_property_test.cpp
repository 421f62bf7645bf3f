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
#include "dialogue/console.hpp"
#include "dialogue/run_state.hpp"
#include "dialogue/station_setup.hpp"
#include "support/run_tracekit.hpp"
#include "support/temporary_directory.hpp"
#include "support/outcome_text.hpp"

namespace tracekit {
namespace {

using testing::ended_lines;

const std::string note_opening = "NOTE: OPTION 1 cannot convert this ionogram: ";
const std::string f2_header = "INPUT F2-Trace data:";

// A seeded generator of typed OPTION 0 sessions. Its answers follow the
// order of the questions, but a refused answer is followed by the next one
// as a new try, so the dialogue and the answers may fall out of step; each
// layer's answers end with a word and every session with answers that end it.
struct SessionGenerator {
    std::mt19937 random;

    explicit SessionGenerator(unsigned seed) : random(seed) {}

    int pick(int count) { return std::uniform_int_distribution<int>(0, count - 1)(random); }
    double uniform(double low, double high) { return std::uniform_real_distribution<double>(low, high)(random); }
    bool one_in(int count) { return pick(count) == 0; }

    template <typename T>
    T any_of(const std::vector<T>& values) {
        return values[static_cast<std::size_t>(pick(static_cast<int>(values.size())))];
    }

    static std::string text(double value) {
        char buffer[64];
        std::snprintf(buffer, sizeof buffer, "%.4f", value);
        return buffer;
    }

    std::string height() {
        if (one_in(6)) return any_of<std::string>({"999.4", "999.6", "1000", "-99.9994", "-99.9996", "-100", "0"});
        return text(uniform(80.0, 700.0));
    }

    // A frequency to start a trace at, MHz.
    double start_frequency(double low, double high) {
        if (one_in(8)) return any_of<double>({-10.0, -9.9996, -1000.0, -999.9996, -20.0, -1.0004, -0.0004, 0.0125});
        return uniform(low, high);
    }

    // A critical frequency, MHz, near `usual` or at an edge.
    std::string critical(double usual, const std::vector<std::string>& edges) {
        if (one_in(5)) return "99";
        if (one_in(6)) return any_of(edges);
        return text(usual);
    }

    // The answers of one layer: its critical frequency (sometimes after a
    // try that is refused) and points rising from `low`, ended by a word.
    void layer(std::vector<std::string>& answers, const std::string& critical_answer, double low, double high) {
        answers.push_back(critical_answer);
        double frequency = start_frequency(low, high);
        const int points = pick(7);
        for (int k = 0; k < points; ++k) {
            answers.push_back(text(frequency) + " " + height());
            frequency += one_in(8) ? -0.01 : uniform(0.01, 1.5);
        }
        if (one_in(3)) answers.push_back(critical_answer + " " + height());
        answers.push_back(any_of<std::string>({"END", "end", "stop"}));
    }

    std::vector<std::string> session() {
        std::vector<std::string> answers = {
            "GENERATED STATION", text(uniform(-90.0, 90.0)), text(uniform(0.0, 359.999)), text(uniform(0.2, 2.5)),
            text(uniform(-89.0, 89.0)), text(uniform(0.0, 250.0)),
        };
        const int ionograms = 1 + pick(3);
        for (int i = 0; i < ionograms; ++i) {
            if (one_in(4)) answers.push_back(any_of<std::string>({"1995 6 15 -10000 0 0", "10000 1 1 0 0 0",
                                                                  "1995 2 29 0 0 0"}));
            answers.push_back(any_of<std::string>({"1995", "96", "2005"}) + " " + std::to_string(1 + pick(12)) + " " +
                              std::to_string(1 + pick(28)) + " " +
                              (one_in(6) ? any_of<std::string>({"-999", "9999"}) : std::to_string(pick(24))) +
                              " " + std::to_string(pick(60)) + " 0");
            const double foe = uniform(0.5, 4.0);
            const double fof1 = foe + uniform(0.2, 3.0);
            const double fof2 = fof1 + uniform(0.2, 6.0);
            layer(answers, critical(foe, {"0.3004", "6.0004", "2.1", "6"}), 0.5, foe);
            layer(answers, critical(fof1, {"9.99", "9.9", "4.225"}), foe, fof1);
            layer(answers, critical(fof2, {"84", "150", "10000", "9999.9", "25", "-1000"}), fof1, fof2);
            answers.push_back(i + 1 < ionograms ? "y" : "n");
        }
        // Answers that end a session that fell out of step.
        for (int k = 0; k < 3; ++k) {
            for (const char* answer : {"END", "99", "END", "99", "END", "99", "n"}) answers.push_back(answer);
        }
        return answers;
    }
};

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
        std::istringstream in(ended_lines(answers, "\n"));
        std::ostringstream out;
        Console console{in, out};
        RunState state;
        state.records.coefficients.primary_directory = "/nonexistent/tracekit-ursi";
        state.trace_output.open(file_name, std::ios::out | std::ios::binary | std::ios::trunc);
        try {
            run_station_setup(state, console);
        } catch (const EndOfInputError&) {
            continue;  // not completed
        }
        state.trace_output.close();
        ++completed_sessions;
        const std::string file = testing::read_file(file_name);
        const std::string screen = out.str();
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
