// A scaling service's file on disk: a change that another program made to it
// meanwhile is never written over, a file removed is written again whole,
// and a save that fails says why.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include <filesystem>
#include <functional>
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

// Replaces a text in a file where it lies, in the same inode, and puts back
// the file's time of last change, so that only its bytes tell.
void change_in_place(const fs::path& file, const std::string& from, const std::string& to) {
    struct stat before{};
    ASSERT_EQ(stat(file.c_str(), &before), 0);
    std::string content = testing::read_file(file);
    const std::size_t at = content.find(from);
    ASSERT_NE(at, std::string::npos);
    content.replace(at, from.size(), to);
    const int descriptor = open(file.c_str(), O_WRONLY | O_TRUNC);
    ASSERT_GE(descriptor, 0);
    ASSERT_EQ(write(descriptor, content.data(), content.size()), static_cast<ssize_t>(content.size()));
    const timespec times[2] = {before.st_atim, before.st_mtim};
    ASSERT_EQ(futimens(descriptor, times), 0);
    close(descriptor);
}

TEST(ScaleFileOnDisk, AChangeByAnotherProgramIsNotWrittenOverAFileRemovedIsWrittenAgain) {
    const std::string refused =
        "\"DAY.DAT\" was changed by another program since this service read it; nothing was written: "
        "start the service again to take that program's changes";
    struct Case {
        const char* what;
        std::function<void(const fs::path&)> change;  // what another program does to the file
        const char* method;                           // the service's next change
        const char* path;
    };
    const Case cases[] = {
        {"a whole ionogram appended",
         [](const fs::path& file) { testing::write_file(file, testing::read_file(file) + later_ionogram); }, "POST",
         "/api/ionograms"},
        {"a digit changed, the size and the time kept",
         [](const fs::path& file) { change_in_place(file, "215.000", "216.000"); }, "DELETE", "/api/ionograms/0"},
        {"the same bytes put in its place by a rename",
         [](const fs::path& file) {
             const fs::path other = file.parent_path() / "DAY.DAT~";
             testing::write_file(other, testing::read_file(file));
             fs::rename(other, file);
         },
         "PUT", "/api/ionograms/0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        testing::TemporaryDirectory scratch;
        const fs::path file = scratch.path() / "DAY.DAT";
        testing::write_file(file, example_file);
        testing::RunningService service(scratch.path(), "DAY.DAT");
        ASSERT_TRUE(service.started()) << service.standard_error();
        const json before = answer_of(service.get("/api/file")).second;

        c.change(file);
        const std::string changed = testing::read_file(file);
        const std::string method = c.method;
        const httplib::Result result = method == "POST"  ? service.post(c.path, later_body)
                                       : method == "PUT" ? service.put(c.path, later_body)
                                                         : service.del(c.path);
        const auto [status, body] = answer_of(result);
        EXPECT_EQ(status, 409);
        EXPECT_EQ(body, json({{"error", {{"message", refused}}}}));
        EXPECT_EQ(testing::read_file(file), changed) << "nothing is written";
        EXPECT_EQ(answer_of(service.get("/api/file")).second, before) << "nothing changes in the service";
        // Refused again: the service does not take the changed file as its own.
        EXPECT_EQ(answer_of(service.post("/api/ionograms", later_body)).first, 409);
        EXPECT_EQ(testing::read_file(file), changed);

        EXPECT_EQ(service.stop(), 0);
        const std::string log = service.standard_error();
        EXPECT_NE(log.find("tracekit: " + refused + "\n"), std::string::npos) << log;
        EXPECT_NE(log.find("stopped; \"DAY.DAT\" was changed by another program since this service read it\n"),
                  std::string::npos)
            << log;
        EXPECT_EQ(log.find("holds every change"), std::string::npos) << log;
    }

    // Its own changes, one after another, and a file removed meanwhile, are written.
    {
        testing::TemporaryDirectory scratch;
        const fs::path file = scratch.path() / "DAY.DAT";
        testing::write_file(file, example_file);
        testing::RunningService service(scratch.path(), "DAY.DAT");
        ASSERT_TRUE(service.started()) << service.standard_error();
        // One change after another: each starts from the file the last one wrote.
        EXPECT_EQ(answer_of(service.post("/api/ionograms", later_body)).first, 201);
        EXPECT_EQ(answer_of(service.del("/api/ionograms/0")).first, 200);
        EXPECT_EQ(testing::read_file(file), ended_lines(testing::example_header_lines, "\r\n") + later_ionogram);

        fs::remove(file);
        EXPECT_EQ(answer_of(service.put("/api/ionograms/0", later_body)).first, 200);
        EXPECT_EQ(testing::read_file(file), ended_lines(testing::example_header_lines, "\r\n") + later_ionogram)
            << "a file removed is written again, whole";
        EXPECT_EQ(service.stop(), 0);
        EXPECT_NE(service.standard_error().find("stopped; \"DAY.DAT\" holds every change\n"), std::string::npos)
            << service.standard_error();
    }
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
