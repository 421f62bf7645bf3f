// The property that makes the service worth having: a session entered
// through the API gives, byte for byte, the file that the dialogue writes for
// the same answers, and each of its ionograms converts unless a NOTE says
// why. Checked on the generated sessions of the dialogue's own property
// test, whose answers the API takes question by question, in the dialogue's
// order, with the service deciding each one.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <charconv>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "conversion/trace_conversion.hpp"
#include "dialogue/console.hpp"
#include "support/dialogue_session.hpp"
#include "support/outcome_text.hpp"
#include "support/run_tracekit.hpp"
#include "support/session_generator.hpp"
#include "support/temporary_directory.hpp"
#include "web/running_service.hpp"

namespace tracekit {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using testing::ended_lines;

const std::string note_opening = " NOTE: OPTION 1 cannot convert this ionogram: ";
const std::string after_end = "ERROR: The trace has ended before this point!";

// A typed real as a JSON number: the fewest digits that read back to it.
std::string number_text(float value) {
    char text[32];
    const auto result = std::to_chars(text, text + sizeof text, value);
    return std::string(text, result.ptr);
}

// What the dialogue made of a session: its file and the notes it showed,
// one per ionogram (empty for none); nothing when the answers ran out.
struct DialogueRun {
    bool completed = false;
    std::string file;
    std::vector<std::string> notes;
};

DialogueRun run_dialogue(const std::vector<std::string>& answers, const fs::path& file_name) {
    DialogueRun run;
    const testing::DialogueSession session = testing::run_dialogue_session(answers, file_name);
    if (!session.completed) return run;
    run.completed = true;
    run.file = session.file;
    // Each ionogram ends with the more-ionograms question, after its note if any.
    const std::string& screen = session.screen;
    const std::string more = "Do you want to input more ionograms from the same station?";
    std::size_t from = 0;
    for (std::size_t at = screen.find(more); at != std::string::npos; at = screen.find(more, from)) {
        const std::string ionogram = screen.substr(from, at - from);
        const std::size_t note = ionogram.rfind(note_opening.substr(1));
        run.notes.push_back(note == std::string::npos ? std::string()
                                                      : ionogram.substr(note, ionogram.find('\n', note) - note));
        from = at + more.size();
    }
    return run;
}

// The answers entered through the API as the dialogue asks for them: the
// console's own reading of each answer, then the service's verdict on it.
class ApiSession {
public:
    ApiSession(testing::RunningService& service, const std::vector<std::string>& answers)
        : service_(service), in_(ended_lines(answers, "\n")), console_{in_, screen_} {}

    // Enters the whole session. Returns false when the answers end first.
    bool enter() {
        try {
            enter_station();
            do {
                enter_ionogram();
            } while (more_ionograms());
            return true;
        } catch (const EndOfInputError&) {
            return false;
        }
    }

    std::vector<std::string> verdicts;  // each stored ionogram's, "" for none

private:
    // One real, asked again while it cannot be read; throws at the end.
    float read_real() {
        for (;;) {
            float value = 0.0f;
            const ValueRead status = read_real_answers(console_, 1, &value);
            if (status == ValueRead::end_of_input) throw EndOfInputError("end");
            if (status == ValueRead::ok) return value;
        }
    }

    void enter_station() {
        std::string name = read_text_answer(console_, station_name_length, "name");
        // Until a value is accepted the fields after it hold values that pass.
        std::vector<std::string> values = {"0", "0", "1", "0", "0"};
        const char* keys[] = {"latitude", "longitude", "gyrofrequency", "dip", "sunspot_number"};
        for (;;) {
            json station = {{"name", name}};
            const httplib::Result result = service_.put("/api/station", station_body(name, values));
            ASSERT_TRUE(result);
            if (result->status == 422 && json::parse(result->body)["error"]["field"] == "name") {
                name = read_text_answer(console_, station_name_length, "name");
                continue;
            }
            break;
        }
        for (std::size_t k = 0; k < values.size(); ++k) {
            for (;;) {
                values[k] = number_text(read_real());
                const httplib::Result result = service_.put("/api/station", station_body(name, values));
                ASSERT_TRUE(result);
                if (result->status == 200) break;
                ASSERT_EQ(result->status, 422) << result->body;
                ASSERT_EQ(json::parse(result->body)["error"]["field"], keys[k]) << result->body;
            }
        }
    }

    static std::string station_body(const std::string& name, const std::vector<std::string>& values) {
        return R"({"name":)" + json(name).dump() + R"(,"latitude":)" + values[0] + R"(,"longitude":)" + values[1] +
               R"(,"gyrofrequency":)" + values[2] + R"(,"dip":)" + values[3] + R"(,"sunspot_number":)" + values[4] +
               "}";
    }

    // The ionogram entered so far, as a body.
    std::string body() const {
        std::string text = R"({"time":)" + time_;
        const char* critical_keys[] = {"foE", "foF1", "foF2"};
        const char* point_keys[] = {"E", "F1", "F2"};
        for (int layer = 0; layer < 3; ++layer) {
            text += std::string(",\"") + critical_keys[layer] + "\":" + critical_[layer];
            text += std::string(",\"") + point_keys[layer] + "\":[";
            for (std::size_t k = 0; k < points_[layer].size(); ++k) text += (k ? "," : "") + points_[layer][k];
            text += "]";
        }
        return text + "}";
    }

    // The service's verdict on the ionogram so far: the refused field, or "" when accepted.
    json check() {
        const httplib::Result result = service_.post("/api/check", body());
        if (!result) throw std::runtime_error("no answer to a check");
        if (result->status != 200 && result->status != 422) throw std::runtime_error(result->body);
        return json::parse(result->body);
    }

    void enter_ionogram() {
        critical_ = {"null", "null", "null"};
        points_ = {};
        for (;;) {
            std::int16_t values[6] = {};
            const ValueRead status = read_integer_answers(console_, 6, values);
            if (status == ValueRead::end_of_input) throw EndOfInputError("end");
            if (status == ValueRead::unreadable) continue;
            time_ = "[" + std::to_string(values[0]);
            for (int k = 1; k < 6; ++k) time_ += "," + std::to_string(values[k]);
            time_ += "]";
            if (!check().contains("error")) break;
        }
        const char* critical_keys[] = {"foE", "foF1", "foF2"};
        for (int layer = 0; layer < 3; ++layer) {
            json answer;
            for (;;) {
                critical_[layer] = number_text(read_real());
                answer = check();
                if (!answer.contains("error") || answer["error"]["field"] != critical_keys[layer]) break;
            }
            // 99.0 (after the snapping of foF1 and foF2) has no trace.
            const json& stored = answer.contains("error") ? answer["ionogram"] : answer;
            if (stored[critical_keys[layer]].is_null()) {
                critical_[layer] = "null";
                continue;
            }
            enter_points(layer);
        }
        const httplib::Result stored = service_.post("/api/ionograms", body());
        if (!stored || stored->status != 201) throw std::runtime_error(stored ? stored->body : "no answer");
        const json ionogram = json::parse(stored->body);
        verdicts.push_back(ionogram["verdict"].is_null() ? std::string() : ionogram["verdict"].get<std::string>());
    }

    // The points of a layer until the operator's word or the end of its trace.
    void enter_points(int layer) {
        for (;;) {
            // A trace that has ended takes no point, whatever it is.
            points_[layer].push_back("[0,0]");
            const json probe = check();
            points_[layer].pop_back();
            if (probe.contains("error") && probe["error"]["message"] == after_end) return;
            for (;;) {
                float values[2] = {0.0f, 0.0f};
                const ValueRead status = read_real_answers(console_, 2, values);
                if (status == ValueRead::end_of_input) throw EndOfInputError("end");
                if (status == ValueRead::unreadable) return;  // the operator's word
                points_[layer].push_back("[" + number_text(values[0]) + "," + number_text(values[1]) + "]");
                const json answer = check();
                if (!answer.contains("error")) break;
                points_[layer].pop_back();
            }
        }
    }

    bool more_ionograms() {
        const std::string answer = read_text_answer(console_, 1, "more");
        return answer == "Y" || answer == "y";
    }

    testing::RunningService& service_;
    std::istringstream in_;
    std::ostringstream screen_;
    Console console_;
    std::string time_;
    std::array<std::string, 3> critical_;
    std::array<std::vector<std::string>, 3> points_;
};

TEST(EntryProperty, TheApiWritesTheDialoguesFileForTheSameAnswers) {
    testing::SessionGenerator generator(20240612u);
    testing::TemporaryDirectory scratch;
    const fs::path dialogue_file = scratch.path() / "DIALOGUE.DAT";
    fs::create_directory(scratch.path() / "api");
    testing::RunningService service(scratch.path() / "api", "API.DAT");
    ASSERT_TRUE(service.started()) << service.standard_error();
    int compared = 0;
    int noted = 0;
    const int sessions = 300;
    for (int k = 0; k < sessions; ++k) {
        const std::vector<std::string> answers = generator.session();
        SCOPED_TRACE("session " + std::to_string(k) + "\n" + ended_lines(answers, "\n"));
        const DialogueRun dialogue = run_dialogue(answers, dialogue_file);
        ApiSession api(service, answers);
        ASSERT_EQ(api.enter(), dialogue.completed);
        const json file = json::parse(service.get("/api/file")->body);
        if (dialogue.completed) {
            ++compared;
            const std::string written = testing::read_file(scratch.path() / "api" / "API.DAT");
            ASSERT_EQ(written, dialogue.file);
            ASSERT_EQ(api.verdicts, dialogue.notes);
            // The file converts up to its first noted ionogram, and whole without one.
            std::istringstream trace_file(written);
            RunRecords records;
            records.coefficients.primary_directory = "/nonexistent/tracekit-ursi";
            const ConversionOutcome outcome = convert_trace_stream(trace_file, nullptr, records);
            std::size_t first_note = 0;
            while (first_note < api.verdicts.size() && api.verdicts[first_note].empty()) ++first_note;
            ASSERT_EQ(!outcome.fault, first_note == api.verdicts.size()) << testing::fault_message(outcome);
            ASSERT_EQ(outcome.records_written, static_cast<int>(first_note));
            if (first_note < api.verdicts.size()) ++noted;
        }
        // The next session starts from an empty file.
        for (std::size_t i = file["ionograms"].size(); i-- > 0;) {
            ASSERT_EQ(service.del("/api/ionograms/" + std::to_string(i))->status, 200);
        }
    }
    EXPECT_GT(compared, sessions / 2);
    EXPECT_GT(noted, sessions / 20);
    EXPECT_EQ(service.stop(), 0);
}

}  // namespace
}  // namespace tracekit
