// A scaling service's file on disk: a save that fails says why.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <filesystem>
#include <string>

#include "support/examples.hpp"
#include "support/run_tracekit.hpp"
#include "support/temporary_directory.hpp"
#include "web/running_service.hpp"

namespace tracekit {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using testing::ended_lines;
using testing::joined;

const std::string example_file =
    ended_lines(joined(testing::example_header_lines, testing::example_ionogram_lines), "\r\n");
const std::string later_ionogram = ended_lines(testing::later_ionogram_lines, "\r\n");

// The later ionogram as the API takes it.
const std::string later_body =
    R"({"time":[1995,6,15,13,0,0],"foE":3.0,"foF1":null,"foF2":7.0,"E":[[1.5,106],[3.0,131]],"F1":[],)"
    R"("F2":[[4.3,220],[7.0,340]]})";

// The answer's status, and its body read as JSON (null for none).
std::pair<int, json> answer_of(const httplib::Result& result) {
    if (!result) return {0, json()};
    return {result->status, json::parse(result->body, nullptr, false)};
}

TEST(ScaleFileOnDisk, ASaveThatFailsGivesTheSystemsReason) {
    // Room for the file as it is and a little more, as on a disk that is all but full.
    testing::TemporaryDirectory scratch;
    const fs::path file = scratch.path() / "DAY.DAT";
    testing::write_file(file, example_file);
    testing::RunningService service(scratch.path(), "DAY.DAT", {}, static_cast<long long>(example_file.size()) + 10);
    ASSERT_TRUE(service.started()) << service.standard_error();
    const json before = answer_of(service.get("/api/file")).second;
    const std::string failed = "cannot write \"DAY.DAT\": File too large; the file is as it was";
    const std::string bigger =
        R"({"time":[1995,6,15,12,0,0],"foE":2.95,"foF1":4.2,"foF2":7.5,"E":[[1.5,105],[2.0,108],[2.5,115],[2.95,130]],)"
        R"("F1":[[3.0,180],[4.2,210]],"F2":[[4.3,215],[6.0,250],[7.5,350]]})";
    for (const bool append : {true, false}) {
        SCOPED_TRACE(append ? "POST" : "PUT");
        const auto [status, body] =
            answer_of(append ? service.post("/api/ionograms", later_body) : service.put("/api/ionograms/0", bigger));
        EXPECT_EQ(status, 500);
        EXPECT_EQ(body, json({{"error", {{"message", failed}}}}));
        EXPECT_EQ(testing::read_file(file), example_file);
        EXPECT_EQ(answer_of(service.get("/api/file")).second, before);
    }
    EXPECT_FALSE(fs::exists(scratch.path() / ".DAY.DAT.partial"));
    EXPECT_EQ(service.stop(), 0);
}

}  // namespace
}  // namespace tracekit
