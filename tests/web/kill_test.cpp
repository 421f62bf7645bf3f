// A service killed (SIGKILL) at any moment of a stream of changes leaves the
// file as it was before some change or after it, whole, and readable.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "conversion/trace_conversion.hpp"
#include "entry/trace_file_survey.hpp"
#include "support/examples.hpp"
#include "support/run_tracekit.hpp"
#include "support/temporary_directory.hpp"
#include "web/running_service.hpp"

namespace tracekit {
namespace {

namespace fs = std::filesystem;
using testing::ended_lines;

// One request of the stream.
struct Change {
    std::string method;
    std::string path;
    std::string body;
};

// An ionogram body at a time of day, its traces moved with the hour.
std::string ionogram_at(int hour, int minute) {
    const double shift = 0.05 * (hour % 5);
    auto f = [shift](double value) {
        char text[32];
        std::snprintf(text, sizeof text, "%.3f", value + shift);
        return std::string(text);
    };
    return R"({"time":[1995,6,15,)" + std::to_string(hour) + "," + std::to_string(minute) + R"(,0],"foE":)" +
           f(2.95) + R"(,"foF1":)" + f(4.2) + R"(,"foF2":)" + f(7.5) + R"(,"E":[[1.5,105],[)" + f(2.0) +
           R"(,108]],"F1":[[)" + f(3.0) + R"(,180]],"F2":[[)" + f(4.3) + R"(,215],[)" + f(6.0) + R"(,250]]})";
}

// Appends, replacements and deletions, the file growing on the whole.
std::vector<Change> change_stream() {
    std::vector<Change> changes;
    for (int k = 0; k < 24; ++k) {
        changes.push_back({"POST", "/api/ionograms", ionogram_at(k % 24, k)});
        if (k % 3 == 2) changes.push_back({"PUT", "/api/ionograms/" + std::to_string(k / 3), ionogram_at(23, k)});
        if (k % 5 == 4) changes.push_back({"DELETE", "/api/ionograms/0", ""});
    }
    return changes;
}

// Makes the changes in order until one gets no answer (the service is gone).
// Returns how many were answered; each answer must be a success.
int make_changes(testing::RunningService& service, const std::vector<Change>& changes) {
    int answered = 0;
    for (const Change& change : changes) {
        httplib::Result result = change.method == "POST"  ? service.post(change.path, change.body)
                                 : change.method == "PUT" ? service.put(change.path, change.body)
                                                          : service.del(change.path);
        if (!result) break;
        EXPECT_LT(result->status, 300) << change.method << " " << change.path << ": " << result->body;
        ++answered;
    }
    return answered;
}

TEST(ScaleKill, AKilledServiceLeavesTheFileBeforeOrAfterAChange) {
    const std::string header = ended_lines(testing::example_header_lines, "\r\n");
    const std::vector<Change> changes = change_stream();

    // The files of the stream, change by change, from a service left to finish.
    std::vector<std::string> states = {header};
    std::chrono::steady_clock::duration stream_time{};
    {
        testing::TemporaryDirectory scratch;
        testing::write_file(scratch.path() / "DAY.DAT", header);
        testing::RunningService service(scratch.path(), "DAY.DAT");
        ASSERT_TRUE(service.started()) << service.standard_error();
        const auto start = std::chrono::steady_clock::now();
        for (const Change& change : changes) {
            ASSERT_EQ(make_changes(service, {change}), 1);
            states.push_back(testing::read_file(scratch.path() / "DAY.DAT"));
        }
        stream_time = std::chrono::steady_clock::now() - start;
        EXPECT_EQ(service.stop(), 0);
    }

    std::mt19937 random(20261225u);
    std::set<std::size_t> states_met;
    const int kills = 20;
    for (int round = 0; round < kills; ++round) {
        SCOPED_TRACE("kill " + std::to_string(round));
        testing::TemporaryDirectory scratch;
        const fs::path day = scratch.path() / "DAY.DAT";
        testing::write_file(day, header);
        testing::RunningService service(scratch.path(), "DAY.DAT");
        ASSERT_TRUE(service.started()) << service.standard_error();
        std::thread stream([&] { make_changes(service, changes); });
        const auto delay = std::uniform_int_distribution<long long>(
            0, std::chrono::duration_cast<std::chrono::microseconds>(stream_time).count())(random);
        std::this_thread::sleep_for(std::chrono::microseconds(delay));
        service.kill_now();
        stream.join();

        const std::string left = testing::read_file(day);
        const auto found = std::find(states.begin(), states.end(), left);
        ASSERT_NE(found, states.end()) << "a file that no change gave:\n" << left;
        states_met.insert(static_cast<std::size_t>(found - states.begin()));
        // The reader reads it whole, and a service takes it again at once.
        std::istringstream file(left);
        const TraceFileSurvey survey = survey_trace_file(file);
        ASSERT_TRUE(survey.continuable) << survey.reason;
        EXPECT_EQ(survey.point.complete_end, left.size());
        std::istringstream converted(left);
        RunRecords records;
        EXPECT_FALSE(convert_trace_stream(converted, nullptr, records).fault);
        testing::RunningService again(scratch.path(), "DAY.DAT");
        EXPECT_TRUE(again.started()) << again.standard_error();
        EXPECT_EQ(again.stop(), 0) << again.standard_error();
    }
    // The kills came at different moments of the stream.
    EXPECT_GT(states_met.size(), 3u);
}

}  // namespace
}  // namespace tracekit
