// The scaling service's API through a real HTTP client against a running
// `tracekit scale`: who may talk to it, each rule of the dialogue with its
// status and message, and what each accepted change leaves in the file.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <map>
#include <regex>
#include <sstream>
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
using nlohmann::json;
using testing::ended_lines;
using testing::RunningService;

// A station the service accepts. Its values agree with example_header_lines, which the file must
// hold once this station is stored, so the two have to change together.
const std::string example_station =
    R"({"name":"TEST STATION","latitude":-30.5,"longitude":25,"gyrofrequency":1.4,"dip":-60,"sunspot_number":100})";

// The members of an ionogram body as texts, the example's by default.
struct IonogramTexts {
    // The members are raw JSON text rather than numbers, so a test can send what a double cannot
    // hold or what has the wrong type, such as 1e400, null or a quoted "4.2". Tests override
    // single members with designated initialisers, which C++ wants in declaration order, so moving
    // a member here can stop a test from compiling.
    std::string time = "[1995,6,15,12,0,0]";
    std::string foe = "2.95";
    std::string fof1 = "4.2";
    std::string fof2 = "7.5";
    std::string e = "[[1.5,105],[2.0,108],[2.95,130]]";
    std::string f1 = "[[3.0,180],[4.2,210]]";
    std::string f2 = "[[4.3,215],[6.0,250],[7.5,350]]";

    // Joins the texts unquoted and unchecked. By default E ends at foE 2.95, F1 at foF1 4.2 and F2
    // at foF2 7.5; a test that overrides one critical frequency must therefore think of the
    // default points of that layer as well.
    std::string body() const {
        return R"({"time":)" + time + R"(,"foE":)" + foe + R"(,"foF1":)" + fof1 + R"(,"foF2":)" + fof2 + R"(,"E":)" +
               e + R"(,"F1":)" + f1 + R"(,"F2":)" + f2 + "}";
    }
};

// The example's file, as the dialogue writes it.
std::string example_file() {
    // CR LF is also what the service writes into a file that had no content when it started, so
    // tests that begin with an empty ServedFile compare with this text too.
    return ended_lines(testing::joined(testing::example_header_lines, testing::example_ionogram_lines), "\r\n");
}

// A station with one member's text changed.
std::string station_with(const std::string& key, const std::string& text) {
    // Parsing and dumping first gives a compact text with the names in alphabetical order, so the
    // search below meets no stray spaces.
    json station = json::parse(example_station);
    std::string body = station.dump();
    const std::string member = "\"" + key + "\":";
    // The key must be a member of the example station: for an unknown one find gives npos, and
    // adding the member's size to it wraps to a meaningless position.
    const std::size_t at = body.find(member) + member.size();
    // The old value ends at the next comma or at the closing brace, which works because no value
    // of the example holds either character. For "latitude" and "91" the five characters -30.5 are
    // replaced by 91; text is inserted as it is, so a string value must bring its own quotes.
    const std::size_t end = body.find_first_of(",}", at);
    return body.replace(at, end - at, text);
}

// A test's service on a file of its own.
struct ServedFile {
    // Members are destroyed in reverse order: the service goes first and the directory last, so
    // the directory is still there while the service is brought down. Keep scratch above path too,
    // since the constructor builds path from it.
    testing::TemporaryDirectory scratch;
    fs::path path;
    std::unique_ptr<RunningService> service;

    explicit ServedFile(const std::string& content = "", const std::string& name = "DAY.DAT")
        : path(scratch.path() / name) {
        // The content must be on disk before the service starts on it. With empty content nothing
        // is written, so the service starts on a name that does not exist in its directory yet.
        if (!content.empty()) testing::write_file(path, content);
        service = std::make_unique<RunningService>(scratch.path(), name);
    }
    std::string file() const { return testing::read_file(path); }
};

// The JSON body of an answer; a failed request fails the test.
json answer(const httplib::Result& result, int status) {
    // Handled without ASSERT, because the ASSERT macros return without a value and cannot stand in
    // a function that has a result. The null value returned here lets a caller that indexes it go
    // on to a failed comparison.
    if (!result) {
        ADD_FAILURE() << "no answer: " << httplib::to_string(result.error());
        return json();
    }
    EXPECT_EQ(result->status, status) << result->body;
    // With exceptions switched off, a body that is not JSON gives a discarded value here instead
    // of ending the test at this point.
    return json::parse(result->body, nullptr, false);
}

// A connection of the test's own to the service, for what an HTTP client
// would not send; -1 (the test failed) when it cannot be made.
int connect_to(int port) {
    // Connects to the loopback address only; port and address are put into network byte order. The
    // caller owns the descriptor returned and has to close it.
    const int socket = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (socket < 0 || ::connect(socket, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        // The message is made before close is called, since close may overwrite the errno that
        // connect left.
        ADD_FAILURE() << "cannot connect to the service: " << std::strerror(errno);
        if (socket >= 0) ::close(socket);
        return -1;
    }
    // A refusal must not wait for the rest of what a test sends.
    const timeval wait{5, 0};
    ::setsockopt(socket, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
    ::setsockopt(socket, SOL_SOCKET, SO_SNDTIMEO, &wait, sizeof wait);
    return socket;
}

// Sends text whole; false when the service no longer takes it.
bool send_all(int socket, const std::string& text) {
    // send may take only a part of what it is offered, so the loop goes on from the first byte not
    // yet taken.
    for (std::size_t sent = 0; sent < text.size();) {
        // MSG_NOSIGNAL turns a write to a connection the service has closed into an error return.
        // Without it SIGPIPE would end the test program, and several tests write until they are
        // cut off.
        const ssize_t part = ::send(socket, text.data() + sent, text.size() - sent, MSG_NOSIGNAL);
        // The five-second send timeout set in connect_to ends up here as well, so false means
        // either a closed connection or a service that has stopped reading.
        if (part <= 0) return false;
        sent += static_cast<std::size_t>(part);
    }
    return true;
}

// What the service answers on a connection until it closes it (or a read waits too long).
std::string answer_on(int socket) {
    std::string text;
    char part[4096];
    // recv gives 0 when the service closes the connection and -1 on an error or after the
    // five-second receive timeout. What has come until then is returned in each case, so on a
    // connection that is kept open a caller waits out the full timeout.
    for (ssize_t got; (got = ::recv(socket, part, sizeof part, 0)) > 0;) text.append(part, static_cast<std::size_t>(got));
    return text;
}

// The header lines of a request to the service: its Host, and its token.
std::string host_line(const RunningService& service) {
    // The port belongs to the line: the service refuses a Host without it, or with another one,
    // with 403, as the first test's table shows.
    return "Host: 127.0.0.1:" + std::to_string(service.port) + "\r\n";
}
std::string token_line(const RunningService& service) { return "Authorization: Bearer " + service.token + "\r\n"; }

// The service's resident memory, kB.
long resident_kb(pid_t pid) {
    std::istringstream status(testing::read_file("/proc/" + std::to_string(pid) + "/status"));
    for (std::string line; std::getline(status, line);) {
        // The line reads like "VmRSS:    5120 kB". The name with its colon takes six characters,
        // and stol skips the blanks and stops before the unit, giving 5120.
        if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
    }
    return -1;
}

// Sends requests that differ in token, Host, Origin and path, and checks the status, the security
// headers and the form of each refusal. The rows are independent of one another, as GET requests
// change nothing in the file.
TEST(ScaleApi, OnlyTheTokenHolderOnThisMachineGetsIn) {
    ServedFile served;
    RunningService& service = *served.service;
    ASSERT_TRUE(service.started()) << service.first_line << service.standard_error();
    const std::string port = std::to_string(service.port);
    struct Case {
        const char* what;
        std::string path;
        httplib::Headers headers;
        int status;
    };
    const std::string token = service.token;
    // The status tells which check refused a row: 401 is the token's, 403 is Host's or Origin's
    // even when the token is right, and 404 comes for an unknown path. The Host check covers the
    // page as well, though the page asks for no token.
    const Case cases[] = {
        {"no token", "/api/file", {}, 401},
        {"another token", "/api/file", {{"Authorization", "Bearer " + std::string(token.size(), '0')}}, 401},
        {"the token cut short", "/api/file", {{"Authorization", "Bearer " + token.substr(1)}}, 401},
        {"the token without Bearer", "/api/file", {{"Authorization", token}}, 401},
        {"the token", "/api/file", testing::bearing(token), 200},
        {"bearer in lower case", "/api/file", {{"Authorization", "bearer " + token}}, 200},
        {"a name of another site for the loopback address", "/api/file",
         {{"Authorization", "Bearer " + token}, {"Host", "rebind.example:" + port}}, 403},
        {"another port", "/api/file", {{"Authorization", "Bearer " + token}, {"Host", "127.0.0.1:1"}}, 403},
        {"no port", "/api/file", {{"Authorization", "Bearer " + token}, {"Host", "127.0.0.1"}}, 403},
        {"localhost", "/api/file", {{"Authorization", "Bearer " + token}, {"Host", "localhost:" + port}}, 200},
        {"a page of another site", "/api/file",
         {{"Authorization", "Bearer " + token}, {"Origin", "http://rebind.example:" + port}}, 403},
        {"an opaque origin", "/api/file", {{"Authorization", "Bearer " + token}, {"Origin", "null"}}, 403},
        {"the service's own page", "/api/file",
         {{"Authorization", "Bearer " + token}, {"Origin", "http://127.0.0.1:" + port}}, 200},
        {"the page from another site", "/", {{"Host", "rebind.example:" + port}}, 403},
        {"the page, which needs no token", "/", {}, 200},
        {"a file the page does not have", "/missing.js", {}, 404},
        {"a resource the API does not have", "/api/missing", testing::bearing(token), 404},
    };
    // The headers a row depends on are given in the row itself, so each row shows the whole
    // difference from the one that is accepted.
    httplib::Client client = service.bare_client();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const httplib::Result result = client.Get(c.path, c.headers);
        // ASSERT rather than EXPECT, because the lines below dereference the result, which holds
        // no response when the request failed.
        ASSERT_TRUE(result);
        EXPECT_EQ(result->status, c.status) << result->body;
        // Every answer keeps the page to its own scripts and content types.
        EXPECT_EQ(result->get_header_value("Content-Security-Policy"), "default-src 'self'; img-src 'self' blob: data:");
        EXPECT_EQ(result->get_header_value("X-Content-Type-Options"), "nosniff");
        // Refusals carry a JSON error object on the page's paths too, not only under /api.
        if (c.status != 200) {
            EXPECT_TRUE(json::parse(result->body, nullptr, false).contains("error")) << result->body;
        }
    }
    // The page is the one built in, whatever the working directory.
    const httplib::Result page = client.Get("/");
    EXPECT_EQ(page->get_header_value("Content-Type"), "text/html; charset=utf-8");
    // Compared byte for byte with the page in the source tree, so the program under test has to be
    // built again after a change to index.html.
    EXPECT_EQ(page->body, testing::read_file(fs::path(TRACEKIT_SOURCE_DIR) / "src/web/page/index.html"));
}

// Sends bodies that fail before any rule of the dialogue is looked at. The file has no station
// here, yet the answers are 400 and 413 rather than the 409 a well-formed ionogram gets, so the
// form of a body is judged before the state of the file.
TEST(ScaleApi, BodiesTooLongOrNotJson) {
    ServedFile served;
    RunningService& service = *served.service;
    ASSERT_TRUE(service.started()) << service.standard_error();
    const std::size_t limit = 1024 * 1024;
    // A body of exactly the limit is read (and is no ionogram); one byte more is not.
    const std::string at_limit = R"({"x":")" + std::string(limit - 8, 'a') + R"("})";
    // The frame around the padding takes eight characters, six before it and two after it, so
    // limit - 8 letters make a body of exactly 1048576 bytes. This guards the count, since a body
    // off by one would test the wrong side of the limit.
    ASSERT_EQ(at_limit.size(), limit);
    EXPECT_EQ(answer(service.post("/api/check", at_limit), 400)["error"]["message"],
              "the member \"time\" must be [year, month, day, hour, minute, second]");
    // One letter more than above: 1048577 bytes, the shortest body that is too long.
    const std::string over_limit = R"({"x":")" + std::string(limit - 7, 'a') + R"("})";
    EXPECT_EQ(answer(service.post("/api/check", over_limit), 413)["error"]["message"],
              "the body is longer than 1048576 bytes");
    struct Case {
        const char* what;
        std::string body;
        std::string message;
    };
    const Case cases[] = {
        {"cut short", "{\"time\": [1995,\n 6,",
         "malformed JSON: parse error at line 2, column 4: syntax error while parsing value - unexpected end of "
         "input; expected '[', '{', or a literal"},
        {"empty", "", "malformed JSON: parse error at line 1, column 1: syntax error while parsing value - "
                      "unexpected end of input; expected '[', '{', or a literal"},
        {"a name twice", R"({"foE": 1, "foE": 2})", "malformed JSON: the name \"foE\" is given twice in one object"},
        {"nested too deep", std::string(40, '[') + std::string(40, ']'),
         "malformed JSON: the body nests deeper than 32 levels"},
        {"no object", "[]", "the body must be a JSON object"},
        {"a point of three numbers", IonogramTexts{.e = "[[1.5,105,3]]"}.body(),
         "the member \"E\" must be a list of [frequency, height]"},
        {"a critical frequency as text", IonogramTexts{.fof1 = "\"4.2\""}.body(),
         "the member \"foF1\" must be a number, or null for none"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(answer(service.post("/api/check", c.body), 400)["error"]["message"], c.message);
    }
    // No refused body, and no check, has put anything into the file.
    EXPECT_EQ(served.file(), "");
}

// Walks each station value just past its range, then onto its edges, and stores the example last.
// The statuses differ by kind: 422 with a field for a value the dialogue would refuse, 400 for a
// body of the wrong form.
TEST(ScaleApi, StationRulesWithTheDialoguesMessages) {
    ServedFile served;
    RunningService& service = *served.service;
    ASSERT_TRUE(service.started()) << service.standard_error();
    // A complete, valid ionogram is used, so the missing station is the one thing left to refuse.
    EXPECT_EQ(answer(service.post("/api/check", IonogramTexts{}.body()), 409)["error"]["message"],
              "the file has no station yet: PUT /api/station first");
    struct Case {
        std::string body;
        const char* field;
        const char* message;
    };
    // The ranges probed are latitude from -90 to 90, longitude from 0 to below 360, gyrofrequency
    // above 0 up to 2.5, dip strictly between -90 and 90, and sunspot number from 0 to 250. 1e39
    // fits a double but exceeds the largest float, about 3.4e38, so it counts as unreadable. In
    // the last row dip stands before latitude in the body, yet latitude is reported: the order of
    // checks does not follow the body.
    const Case cases[] = {
        {station_with("latitude", "90.01"), "latitude", "   ERROR: /Latitude/ should be no larger than 90.0!"},
        {station_with("latitude", "-90.01"), "latitude", "   ERROR: /Latitude/ should be no larger than 90.0!"},
        {station_with("longitude", "-0.5"), "longitude", "  ERROR: The input is not an EAST LONGITUDE!"},
        {station_with("longitude", "360"), "longitude", "  ERROR: The input is not an EAST LONGITUDE!"},
        {station_with("gyrofrequency", "0"), "gyrofrequency", "   ERROR: fH<=0.0 is not allowed!"},
        {station_with("gyrofrequency", "2.51"), "gyrofrequency", "   ERROR: fH is too large!"},
        {station_with("dip", "90"), "dip", "   ERROR: /DIP/ should be smaller than 90.0!"},
        {station_with("dip", "-90"), "dip", "   ERROR: /DIP/ should be smaller than 90.0!"},
        {station_with("sunspot_number", "-1"), "sunspot_number", "   ERROR: The input value is not valid!"},
        {station_with("sunspot_number", "250.5"), "sunspot_number", "   ERROR: The input value is not valid!"},
        {station_with("name", R"("TEST\rSTATION")"), "name",
         "ERROR: A PRX record cannot hold a carriage return in the station name!"},
        {station_with("latitude", "1e39"), "latitude", "ERROR: Your input cannot be read as the number(s) asked for!"},
        // Beyond the range of a double too: an answer the dialogue cannot read, not malformed JSON.
        {station_with("longitude", "1e400"), "longitude",
         "ERROR: Your input cannot be read as the number(s) asked for!"},
        {station_with("sunspot_number", "-1E+999"), "sunspot_number",
         "ERROR: Your input cannot be read as the number(s) asked for!"},
        // The constants are checked in the dialogue's order.
        {station_with("dip", "95").replace(station_with("dip", "95").find("\"latitude\":-30.5"), 16, "\"latitude\":91"),
         "latitude", "   ERROR: /Latitude/ should be no larger than 90.0!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        // One row after another can use the same service because a refused station leaves the file
        // without one.
        const json refused = answer(service.put("/api/station", c.body), 422);
        EXPECT_EQ(refused["error"]["field"], c.field);
        EXPECT_EQ(refused["error"]["message"], c.message);
    }
    EXPECT_EQ(served.file(), "") << "a refused station changes nothing";
    // The raw string keeps the backslash, so the body holds the JSON escape for a line feed. A
    // line feed is an error of form with status 400, while the carriage return in the table above
    // is a refused value with status 422 and a field.
    EXPECT_EQ(answer(service.put("/api/station", station_with("name", R"("TEST\nSTATION")")), 400)["error"]["message"],
              "the station name must be one line");

    // The edges of every range are accepted.
    for (const auto& [key, text] : std::vector<std::pair<std::string, std::string>>{
             {"latitude", "90"}, {"latitude", "-90"}, {"longitude", "0"}, {"longitude", "359.999"},
             {"gyrofrequency", "2.5"}, {"dip", "89.999"}, {"dip", "-89.999"}, {"sunspot_number", "0"},
             {"sunspot_number", "250"}}) {
        // Each PUT replaces the station stored by the one before it. That is allowed as long as
        // the file holds no ionogram; afterwards the service answers 409.
        answer(service.put("/api/station", station_with(key, text)), 200);
    }
    const json station = answer(service.put("/api/station", example_station), 200);
    // The answer repeats the station and adds the reference values computed for its place. Those
    // are shown for comparison: the typed gyrofrequency 1.4 stays, although the reference gives
    // 0.759.
    EXPECT_EQ(station, json::parse(R"({"name":"TEST STATION","latitude":-30.5,"longitude":25,"gyrofrequency":1.4,
        "dip":-60,"sunspot_number":100,"reference":{"geomagnetic_latitude":-30.78,"geomagnetic_longitude":88.02,
        "modified_dip":-49.96,"gyrofrequency":0.759,"dip":-63.302}})"));
    // The last station stored is the only one in the file; the edge values before it leave no
    // trace.
    EXPECT_EQ(served.file(), ended_lines(testing::example_header_lines, "\r\n"));
}

// Each row changes the default ionogram just enough to break one rule, or two where the row is
// about which one is reported first. Values are judged in the order time, foE, E points, foF1, F1
// points, foF2, F2 points, and the first refusal is the one answered.
TEST(ScaleApi, IonogramRulesWithTheDialoguesMessagesInTheDialoguesOrder) {
    ServedFile served(ended_lines(testing::example_header_lines, "\r\n"));
    RunningService& service = *served.service;
    ASSERT_TRUE(service.started()) << service.standard_error();
    // Shared by the rows whose number is too large for single precision, or is not whole where a
    // whole number is asked for.
    const std::string unreadable = "ERROR: Your input cannot be read as the number(s) asked for!";
    struct Case {
        const char* what;
        IonogramTexts body;
        const char* field;
        int index;  // -1: no index
        std::string message;
    };
    // For the example's time and place the predicted foE is 3.257 MHz, which is why foF1 3.25 and
    // foF2 3.0 are refused when foE is null. foF1 9.99 is 399.6 steps of 0.025 and snaps to step
    // 400, which is 10. Height 999.6 would round to 1000, one above the highest allowed. foF1 null
    // alone leaves the default F1 points in the body, so the first of them falls after the end of
    // its trace.
    const Case cases[] = {
        {"29 February of a common year", {.time = "[1995,2,29,0,0,0]"}, "time", -1,
         "ERROR: Wrong DATE of Feburuary for a NON-LEAP year!"},
        {"month 13", {.time = "[1995,13,1,0,0,0]"}, "time", -1, "ERROR: MONTH value is not valid!"},
        {"31 April", {.time = "[1995,4,31,0,0,0]"}, "time", -1, "ERROR: Wrong DATE for specified MONTH!"},
        {"a year too wide for its field", {.time = "[10000,1,1,0,0,0]"}, "time", -1,
         "ERROR: This value does not fit the trace data file!"},
        {"an hour that is no whole number", {.time = "[1995,6,15,12.5,0,0]"}, "time", -1, unreadable},
        {"a height beyond the range of a double", {.e = "[[1.5,105],[2.0,1e400]]"}, "E", 1, unreadable},
        {"foE at 0.3", {.foe = "0.3"}, "foE", -1, "ERROR: Your specified foE is not reasonable!"},
        {"foE above 6 before its rounding", {.foe = "6.0004"}, "foE", -1,
         "ERROR: Your specified foE is not reasonable!"},
        {"foF1 below foE", {.fof1 = "2.9"}, "foF1", -1, "ERROR: Your specified foF1 should be larger than foE!"},
        {"foF1 below the predicted foE", {.foe = "null", .fof1 = "3.25", .e = "[]"}, "foF1", -1,
         "ERROR: Your specified foF1 should be larger than foEp!"},
        {"foF1 snapped to 10", {.fof1 = "9.99"}, "foF1", -1, "ERROR: Your specified foF1 is too large!"},
        {"foF2 below foE", {.fof1 = "null", .fof2 = "2.9", .f1 = "[]"}, "foF2", -1,
         "ERROR: Your specified foF2 should be larger than foE!"},
        {"foF2 below the predicted foE", {.foe = "null", .fof1 = "null", .fof2 = "3.0", .e = "[]", .f1 = "[]"},
         "foF2", -1, "ERROR: Your specified foF2 should be larger than foEp!"},
        {"foF2 at foF1", {.fof2 = "4.2"}, "foF2", -1, "ERROR: Your specified foF2 should be larger than foF1!"},
        {"an E point not increasing", {.e = "[[2.0,110],[1.9,115]]"}, "E", 1,
         "ERROR: Your specified frequency should be increasing!"},
        {"an E point above foE", {.e = "[[3.0,120]]"}, "E", 0,
         "ERROR: Your specified frequency should be no larger than foE!"},
        {"an F1 point at foE", {.f1 = "[[2.95,150]]"}, "F1", 0,
         "ERROR: Your specified frequency should be larger than foE!"},
        {"an F1 point above foF1", {.f1 = "[[3.0,180],[4.3,200]]"}, "F1", 1,
         "ERROR: Your specified frequency should be no larger than foF1!"},
        {"an F1 point not increasing", {.f1 = "[[3.0,180],[3.0,190]]"}, "F1", 1,
         "ERROR: Your specified frequency should be increasing!"},
        {"an F2 point at foE", {.f2 = "[[2.9,200]]"}, "F2", 0,
         " ERROR: Your specified frequency should be larger than foE!"},
        {"an F2 point at foF1", {.f2 = "[[4.2,200]]"}, "F2", 0,
         " ERROR: Your specified frequency should be larger than foF1!"},
        {"an F2 point above foF2", {.f2 = "[[7.6,300]]"}, "F2", 0,
         "ERROR: Your specified frequency should be no larger than foF2!"},
        {"an F2 point not increasing", {.f2 = "[[5.0,250],[4.5,260]]"}, "F2", 1,
         "ERROR: Your specified frequency should be increasing!"},
        {"a height a PRX record cannot hold", {.f2 = "[[4.3,999.6]]"}, "F2", 0,
         "ERROR: A PRX record holds virtual heights from -99 to 999 km only!"},
        {"a foF2 too wide for its field", {.fof2 = "10000", .f2 = "[]"}, "foF2", -1,
         "ERROR: This value does not fit the trace data file!"},
        {"a point after the trace ended at foE", {.e = "[[2.95,130],[2.96,131]]"}, "E", 1,
         "ERROR: The trace has ended before this point!"},
        {"a point of a layer given as none", {.fof1 = "null"}, "F1", 0,
         "ERROR: The trace has ended before this point!"},
        {"a point that cannot be read", {.e = "[[1.5,105],[1e39,110]]"}, "E", 1, unreadable},
        {"a point that cannot be read after the trace ended", {.e = "[[2.95,130],[1e39,110]]"}, "E", 1,
         "ERROR: The trace has ended before this point!"},
        // A value that cannot be read waits for the values before it.
        {"a refused E point before a foF1 that cannot be read", {.fof1 = "1e39", .e = "[[3.0,120]]"}, "E", 0,
         "ERROR: Your specified frequency should be no larger than foE!"},
        {"a foF1 that cannot be read", {.fof1 = "-1e39"}, "foF1", -1, unreadable},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Uses /api/check, which stores nothing, so every row meets the same file: a station and
        // no ionogram.
        const json refused = answer(service.post("/api/check", c.body.body()), 422);
        EXPECT_EQ(refused["error"]["field"], c.field);
        EXPECT_EQ(refused["error"]["message"], c.message);
        // The answer has an index only when a point of a trace is refused; it counts from 0 within
        // that layer. For the time and the critical frequencies the member is absent, which the
        // table writes as -1.
        EXPECT_EQ(refused["error"].contains("index") ? refused["error"]["index"].get<int>() : -1, c.index);
    }
    // A refused ionogram is not stored; the answer holds where the refused
    // point falls and the values accepted before it, snapped.
    const json refused =
        answer(service.post("/api/ionograms", IonogramTexts{.e = "[[1.5,105],[1.371,95.5]]"}.body()), 422);
    // 1.371 divided by 0.025 is 54.84, so the frequency snaps to step 55, which is 1.375, and
    // height 95.5 rounds to 96. The point is refused because 1.375 is below the 1.5 before it.
    EXPECT_EQ(refused["error"]["value"], json::parse("[1.375, 96]"));
    // E keeps the one point accepted before the refusal. foF1 and foF2 are null although the body
    // gave them, because the checks stopped before reaching them.
    EXPECT_EQ(refused["ionogram"], json::parse(R"({"time":[1995,6,15,12,0,0],"foE":2.95,"foF1":null,"foF2":null,
        "E":[[1.5,105]],"F1":[],"F2":[]})"));
    EXPECT_EQ(served.file(), ended_lines(testing::example_header_lines, "\r\n"));
}

// Follows three ionograms from the request to the answer, the file and the list, then starts a
// second service on the same file to show that nothing was kept in memory alone.
TEST(ScaleApi, AcceptedIonogramsAreStoredAsTheDialogueWritesThem) {
    ServedFile served;
    RunningService& service = *served.service;
    ASSERT_TRUE(service.started()) << service.standard_error();
    // A text read straight to single precision: through a double it would
    // round to 1.0, halfway between two floats, and then down to even.
    const json station = answer(service.put("/api/station", station_with("latitude", "1.00000005960464477539062501")),
                                200);
    // The next float after 1 is about 1.00000012, and its shortest text is 1.0000001. The dumped
    // text is compared because it shows which float was stored.
    EXPECT_EQ(station["latitude"].dump(), "1.0000001");
    answer(service.put("/api/station", example_station), 200);

    const json checked = answer(service.post("/api/check", IonogramTexts{}.body()), 200);
    // A check answers like a stored ionogram but has no place in the file, hence a null index.
    EXPECT_TRUE(checked["index"].is_null());
    EXPECT_EQ(served.file(), ended_lines(testing::example_header_lines, "\r\n")) << "a check stores nothing";

    const json stored = answer(service.post("/api/ionograms", IonogramTexts{}.body()), 201);
    EXPECT_EQ(stored["index"], 0);
    EXPECT_EQ(stored["complete"], true);
    // A null verdict means that OPTION 1 has nothing against the ionogram; the third one below
    // gets a text here instead.
    EXPECT_TRUE(stored["verdict"].is_null());
    // Predictions as the dialogue shows them: foE and foF1, no foF2 without the maps.
    EXPECT_EQ(stored["predictions"]["foE"].dump(), "3.257");
    // Null stands for a prediction that cannot be made, so a client has to tell it from a number.
    EXPECT_TRUE(stored["predictions"]["foF2"].is_null());
    // foF1 4.2 snapped is the float nearest 168 x 0.025, as stored.
    EXPECT_EQ(stored["foF1"].dump(), "4.2000003");
    EXPECT_EQ(served.file(), example_file());

    // Typed values snapped and rounded: foE 2.9474 is 2.947, point (1.371, 95.5) is (1.375, 96).
    const json snapped = answer(service.post("/api/ionograms", IonogramTexts{.time = "[95,6,15,13,0,0]",
                                                                             .foe = "2.9474",
                                                                             .fof1 = "null",
                                                                             .fof2 = "null",
                                                                             .e = "[[1.371,95.5]]",
                                                                             .f1 = "[]",
                                                                             .f2 = "[]"}
                                                                   .body()),
                                201);
    EXPECT_EQ(snapped["E"], json::parse("[[1.375, 96]]"));
    // A layer given as none stays null in the answer, while the file below writes the same thing
    // as 99.000.
    EXPECT_TRUE(snapped["foF1"].is_null());
    // The year stays 95 as typed. foE is only rounded to three decimals, 2.9474 to 2.947, whereas
    // the point is snapped to the grid of 0.025. Each of the two absent layers is written as
    // 99.000 followed by END.
    const std::string second = ended_lines({"   95    6   15   13    0    0", "    2.947", "    1.375   96.000", "   END",
                                            "   99.000", "   END", "   99.000", "   END"},
                                           "\r\n");
    EXPECT_EQ(served.file(), example_file() + second);

    // An ionogram that OPTION 1 would refuse is stored, with the note.
    const json noted = answer(service.post("/api/ionograms", IonogramTexts{.foe = "3.0",
                                                                           .fof1 = "null",
                                                                           .fof2 = "84",
                                                                           .e = "[[1.5,100],[3.0,120]]",
                                                                           .f1 = "[]",
                                                                           .f2 = "[[4.0,200],[84,400]]"}
                                                                 .body()),
                              201);
    // The status is 201 all the same: the verdict is a note for the user and does not keep the
    // ionogram out of the file.
    EXPECT_EQ(noted["verdict"], "NOTE: OPTION 1 cannot convert this ionogram: its F2 grid needs 810 frequencies and a "
                                "PRX record holds 400.");

    const json file = answer(service.get("/api/file"), 200);
    EXPECT_EQ(file["name"], "DAY.DAT");
    EXPECT_EQ(file["station"]["name"], "TEST STATION");
    ASSERT_EQ(file["ionograms"].size(), 3u);
    // The list must give the very object that the POST answered, index and predictions included,
    // so a client may use either one.
    EXPECT_EQ(file["ionograms"][1], snapped);
    EXPECT_EQ(answer(service.put("/api/station", example_station), 409)["error"]["message"],
              "the station cannot change once the file holds ionograms");
    // The first service is stopped before the second one starts, so whatever the second one lists
    // can have come only from the file.
    EXPECT_EQ(service.stop(), 0);
    EXPECT_NE(service.standard_error().find("POST /api/ionograms 201"), std::string::npos);

    // Read back from the file by a new service, the ionograms are the ones answered.
    RunningService again(served.scratch.path(), "DAY.DAT");
    ASSERT_TRUE(again.started()) << again.standard_error();
    // The whole answer is compared, which also shows that writing and reading back loses none of
    // the digits shown.
    EXPECT_EQ(answer(again.get("/api/file"), 200), file);
}

// Checks that a request whose body never arrives blocks neither reading nor changing the file for
// other clients.
TEST(ScaleApi, AStalledClientHoldsNeitherTheFileNorTheOthers) {
    ServedFile served(ended_lines(testing::example_header_lines, "\r\n"));
    RunningService& service = *served.service;
    ASSERT_TRUE(service.started()) << service.standard_error();
    // Clients that send the head of a change and then nothing more.
    std::vector<int> stalled;
    for (int k = 0; k < 4; ++k) {
        const int socket = connect_to(service.port);
        ASSERT_GE(socket, 0);
        // The head is complete and has the right token, so the service goes on to the body. It
        // promises 1000 bytes and only eight come, which leaves the service waiting for 992 more.
        const std::string head = "POST /api/ionograms HTTP/1.1\r\n" + host_line(service) + token_line(service) +
                                 "Content-Length: 1000\r\n\r\n{\"time\":";
        ASSERT_TRUE(send_all(socket, head));
        // The sockets stay open until the timing is done; closing one earlier would end the wait
        // that the test is about.
        stalled.push_back(socket);
    }
    // The others are served at once, changes included.
    const auto start = std::chrono::steady_clock::now();
    answer(service.post("/api/ionograms", IonogramTexts{}.body()), 201);
    answer(service.get("/api/file"), 200);
    // One second is far below any wait for the stalled bodies, so a service that took its turns
    // one by one would fail here.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
    EXPECT_EQ(served.file(), example_file());
    for (const int socket : stalled) ::close(socket);
}

// Four kinds of awkward client in turn: a head without end, a chunked body, a request without a
// length, and many slow senders. In the first two the test offers at most 64 MiB, so it ends even
// if the service goes on reading.
TEST(ScaleApi, NoClientGrowsTheMemoryOrHoldsTheServiceWithoutEnd) {
    ServedFile served(ended_lines(testing::example_header_lines, "\r\n"));
    RunningService& service = *served.service;
    ASSERT_TRUE(service.started()) << service.standard_error();
    const std::string host = host_line(service);
    const std::string token = token_line(service);
    const std::size_t most_sent = 64 * 1024 * 1024;

    // Headers without end: refused once the head passes its bound, and the connection closed.
    {
        const int socket = connect_to(service.port);
        ASSERT_GE(socket, 0);
        std::size_t sent = 0;
        // Each header is 1009 bytes, so it would take about 66,500 of them to reach the bound.
        const std::string header = "X-Pad: " + std::string(1000, 'a') + "\r\n";
        // The loop stops at the first send the service does not take. The count also includes that
        // last header, which does not matter against a bound of 64 MiB.
        for (bool taken = send_all(socket, "GET /api/file HTTP/1.1\r\n" + host + token); taken && sent < most_sent;
             sent += header.size()) {
            taken = send_all(socket, header);
        }
        EXPECT_LT(sent, most_sent) << "the service took every header";
        // rfind with position 0 can match only at the start, so this asks whether the answer
        // begins with the status.
        EXPECT_EQ(answer_on(socket).rfind("HTTP/1.1 400 ", 0), 0u);
        ::close(socket);
    }
    // A chunked body, whose length nothing bounds: refused before it is read.
    {
        const int socket = connect_to(service.port);
        ASSERT_GE(socket, 0);
        std::size_t sent = 0;
        // A chunk's size is written in hexadecimal: 10000 is 65536 bytes, the length of the blanks
        // that follow it.
        const std::string chunk = "10000\r\n" + std::string(0x10000, ' ') + "\r\n";
        for (bool taken = send_all(socket, "PUT /api/station HTTP/1.1\r\n" + host + token +
                                               "Transfer-Encoding: chunked\r\n\r\n{\"name\":\"CHUNKED\",");
             taken && sent < most_sent; sent += chunk.size()) {
            taken = send_all(socket, chunk);
        }
        EXPECT_LT(sent, most_sent) << "the service took every chunk";
        const std::string answered = answer_on(socket);
        // 411 means that a length is required. The service asks for one because Content-Length
        // lets it compare a body with its limit before reading it.
        EXPECT_EQ(answered.rfind("HTTP/1.1 411 ", 0), 0u) << answered;
        EXPECT_NE(answered.find("the body must come with its length in bytes (Content-Length), not in chunks"),
                  std::string::npos);
        ::close(socket);
    }
    // 64 MiB, the same amount that either loop above may send, so a service that stored all it was
    // offered would exceed this.
    EXPECT_LT(resident_kb(service.pid), 64 * 1024);
    EXPECT_EQ(served.file(), ended_lines(testing::example_header_lines, "\r\n"));

    // A message without a length has no body: answered at once.
    {
        const int socket = connect_to(service.port);
        ASSERT_GE(socket, 0);
        const auto start = std::chrono::steady_clock::now();
        // There is neither a Content-Length nor a chunked coding, which in HTTP means an empty
        // body. The service must answer with the error for empty JSON instead of waiting for more.
        ASSERT_TRUE(send_all(socket, "POST /api/check HTTP/1.1\r\n" + host + token + "Connection: close\r\n\r\n"));
        const std::string answered = answer_on(socket);
        // Two seconds stay clear of the five-second receive timeout, so a service that waited for
        // a body could not pass by running into that timeout.
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
        EXPECT_EQ(answered.rfind("HTTP/1.1 400 ", 0), 0u) << answered;
        EXPECT_NE(answered.find("unexpected end of input"), std::string::npos) << answered;
        ::close(socket);
    }

    // More clients than serving threads, each sending a header now and then:
    // a request has a deadline, so they hold the service for a while only,
    // and it ends at SIGTERM although they go on sending.
    std::vector<int> trickling;
    for (int k = 0; k < 10; ++k) {
        const int socket = connect_to(service.port);
        ASSERT_GE(socket, 0);
        // The blank line that ends a head is never sent, so these requests stay unfinished however
        // long the sender goes on.
        ASSERT_TRUE(send_all(socket, "GET / HTTP/1.1\r\n"));
        trickling.push_back(socket);
    }
    // Atomic because this thread writes it while the sender reads it.
    std::atomic<bool> stopped{false};
    // Nothing between here and the join may return early, so the checks below are EXPECT and not
    // ASSERT: destroying a thread that has not been joined ends the program.
    std::thread sender([&] {
        while (!stopped) {
            // A header every half second keeps each connection busy, so a limit on idle time alone
            // would not end it. The result is ignored, as these sends fail once the service has
            // closed the connections.
            for (const int socket : trickling) send_all(socket, "X-A: b\r\n");
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
        }
    });
    // Gives the service time to take up the connections and the sender time for its first rounds
    // before the end is asked for.
    std::this_thread::sleep_for(std::chrono::seconds(1));
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(service.stop(), 0);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(15));
    stopped = true;
    // The sender is joined before the sockets are closed, otherwise it could write to a descriptor
    // number that has been closed or already given to something else.
    sender.join();
    for (const int socket : trickling) ::close(socket);
}

// The answers' status lines in a connection's text, in order.
std::vector<std::string> status_lines(const std::string& answered) {
    // Each match runs up to its line's end without the CR LF, so "HTTP/1.1 200 OK" comes out
    // whole. The text is searched throughout, bodies included, so this suits answers whose bodies
    // do not quote a status line.
    std::vector<std::string> lines;
    for (std::size_t at = answered.find("HTTP/1.1 "); at != std::string::npos;
         at = answered.find("HTTP/1.1 ", at + 1)) {
        lines.push_back(answered.substr(at, answered.find("\r\n", at) - at));
    }
    return lines;
}

// Sends two requests in one go, where the first makes it doubtful where the second begins or asks
// for a close. The service must answer the first and close the connection; a second status line
// would mean that it read on.
TEST(ScaleApi, AConnectionEndsWhereWhatFollowsCouldNotBeRead) {
    ServedFile served(ended_lines(testing::example_header_lines, "\r\n"));
    RunningService& service = *served.service;
    ASSERT_TRUE(service.started()) << service.standard_error();
    const std::string host = host_line(service);
    const std::string token = token_line(service);
    // A valid request that would get 200 if it were served, so its answer could not be missed.
    const std::string next = "GET /api/file HTTP/1.1\r\n" + host + token + "\r\n";
    struct Case {
        const char* what;
        std::string request;  // followed at once by `next`
        const char* status;
    };
    // With lengths 2 and 40 the next request could begin at two places. In the row refused for its
    // missing token the two bytes of the body are left unread and would be taken for the start of
    // a request. The last row shows that the word close counts in any case of letters.
    const Case cases[] = {
        {"a body the method does not take", "GET /api/file HTTP/1.1\r\n" + host + token + "Content-Length: 2\r\n\r\n{}",
         "HTTP/1.1 200 OK"},
        {"two lengths", "POST /api/check HTTP/1.1\r\n" + host + token + "Content-Length: 2\r\nContent-Length: 40\r\n\r\n{}",
         "HTTP/1.1 400 Bad Request"},
        {"a refusal before the body", "POST /api/check HTTP/1.1\r\n" + host + "Content-Length: 2\r\n\r\n{}",
         "HTTP/1.1 401 Unauthorized"},
        {"a close asked in capitals", "GET /api/file HTTP/1.1\r\n" + host + token + "Connection: Close\r\n\r\n",
         "HTTP/1.1 200 OK"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const int socket = connect_to(service.port);
        ASSERT_GE(socket, 0);
        ASSERT_TRUE(send_all(socket, c.request + next));
        const std::string answered = answer_on(socket);
        ::close(socket);
        // The vector has exactly one element, so an additional answer fails the comparison just as
        // a wrong status does.
        EXPECT_EQ(status_lines(answered), std::vector<std::string>{c.status}) << answered;
        // The line breaks on both sides make sure that this is a whole header line and not part of
        // a longer one.
        EXPECT_NE(answered.find("\r\nConnection: close\r\n"), std::string::npos) << answered;
        EXPECT_EQ(answered.find("Keep-Alive:"), std::string::npos) << answered;
    }
    // A client that waits for leave to send its body hears of a refusal first.
    const int socket = connect_to(service.port);
    ASSERT_GE(socket, 0);
    // No token is sent, and the announced 2,000,000 bytes are above the limit of 1,048,576 as
    // well. The answer is 401, so the token is checked before the length.
    ASSERT_TRUE(send_all(socket, "POST /api/check HTTP/1.1\r\n" + host +
                                     "Content-Length: 2000000\r\nExpect: 100-continue\r\n\r\n"));
    const std::string answered = answer_on(socket);
    ::close(socket);
    // One status line also means that no 100 Continue came first, which would have invited the
    // client to send the body.
    EXPECT_EQ(status_lines(answered), std::vector<std::string>{"HTTP/1.1 401 Unauthorized"}) << answered;
}

// Stops the service while it works through a queue of appends on one connection, then checks that
// the answers and the file agree on how many were made.
TEST(ScaleApi, RequestsReadAheadAreNotServedOnceTheServiceEnds) {
    ServedFile served(ended_lines(testing::example_header_lines, "\r\n"));
    RunningService& service = *served.service;
    ASSERT_TRUE(service.started()) << service.standard_error();
    // Appends sent in one go: each is in the file, synced, before its answer.
    const std::string body = IonogramTexts{}.body();
    const std::string append = "POST /api/ionograms HTTP/1.1\r\n" + host_line(service) + token_line(service) +
                               "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
    // Large enough that the stop should arrive while appends are still waiting; the test needs at
    // least one of them to be left undone.
    const int sent = 100;
    std::string appends;
    for (int k = 0; k < sent; ++k) appends += append;
    const int socket = connect_to(service.port);
    ASSERT_GE(socket, 0);
    ASSERT_TRUE(send_all(socket, appends));
    char first[16];
    // Waits until the first answer has begun, so the stop comes in the middle of the work.
    // MSG_PEEK leaves the bytes in the socket; a plain read would cut the first status line out of
    // the text that is counted below.
    ASSERT_GT(::recv(socket, first, sizeof first, MSG_PEEK), 0);
    EXPECT_EQ(service.stop(), 0);
    const std::vector<std::string> answers = status_lines(answer_on(socket));
    ::close(socket);
    // The change in hand when the end came is finished; those behind it are left.
    EXPECT_LT(answers.size(), static_cast<std::size_t>(sent));
    for (const std::string& line : answers) EXPECT_EQ(line, "HTTP/1.1 201 Created");
    std::string file = example_file();
    // Cutting the header off the example file leaves the lines of one ionogram, which is then
    // added once for each answer. The appends are all alike, so their number alone decides the
    // expected file.
    const std::string ionogram = file.substr(ended_lines(testing::example_header_lines, "\r\n").size());
    file = ended_lines(testing::example_header_lines, "\r\n");
    for (std::size_t k = 0; k < answers.size(); ++k) file += ionogram;
    EXPECT_EQ(served.file(), file) << "every change answered is in the file, and no other";
}

// Replaces, misses, refuses, then deletes, comparing the whole file after each step, so lines that
// a change should have left alone are checked too.
TEST(ScaleApi, ReplaceAndDelete) {
    const std::string header = ended_lines(testing::example_header_lines, "\r\n");
    const std::string first = ended_lines(testing::example_ionogram_lines, "\r\n");
    const std::string later = ended_lines(testing::later_ionogram_lines, "\r\n");
    ServedFile served(header + first + later);
    RunningService& service = *served.service;
    ASSERT_TRUE(service.started()) << service.standard_error();
    const json file = answer(service.get("/api/file"), 200);
    ASSERT_EQ(file["ionograms"].size(), 2u);
    EXPECT_EQ(file["ionograms"][1]["F2"], json::parse("[[4.3,220],[7,340]]"));

    const IonogramTexts corrected{.time = "[1995,6,15,12,0,0]", .e = "[[1.5,105],[2.1,108],[2.95,130]]"};
    const json replaced = answer(service.put("/api/ionograms/0", corrected.body()), 200);
    EXPECT_EQ(replaced["index"], 0);
    std::string corrected_lines = first;
    // The old and the new text are both 18 characters, so the columns and all that follows stay in
    // place. 2.1 is 84 steps of 0.025 and is stored as typed.
    corrected_lines.replace(corrected_lines.find("    2.000  108.000"), 18, "    2.100  108.000");
    EXPECT_EQ(served.file(), header + corrected_lines + later);

    // Indexes count from 0, so with two ionograms 2 is the first one that does not exist.
    EXPECT_EQ(answer(service.put("/api/ionograms/2", corrected.body()), 404)["error"]["message"],
              "the file holds no ionogram 2");
    answer(service.put("/api/ionograms/0", IonogramTexts{.foe = "0.3"}.body()), 422);
    EXPECT_EQ(served.file(), header + corrected_lines + later) << "a refused replacement changes nothing";

    EXPECT_EQ(answer(service.del("/api/ionograms/0"), 200), json::parse(R"({"deleted":0,"ionograms":1})"));
    EXPECT_EQ(served.file(), header + later);
    // The deletion moved the later ionogram from index 1 to index 0, so 1 is now unknown and the
    // next line deletes what used to be 1.
    answer(service.del("/api/ionograms/1"), 404);
    answer(service.del("/api/ionograms/0"), 200);
    EXPECT_EQ(served.file(), header);
}

// A change of the file as a client sends it.
struct Change {
    // The method is matched by its exact text in send_change, where anything but PUT and POST is
    // sent as DELETE.
    std::string method;  // "PUT", "POST" or "DELETE"
    std::string path;
    std::string body;    // none for DELETE
    int status;          // when it is made
};

// Passes the headers on, so one change can be sent with different If-Match conditions or with
// none.
httplib::Result send_change(RunningService& service, const Change& change, const httplib::Headers& headers) {
    if (change.method == "PUT") return service.put(change.path, change.body, headers);
    if (change.method == "POST") return service.post(change.path, change.body, headers);
    return service.del(change.path, headers);
}

// The entity tag of an answer; fails the test unless it is a revision in quotes.
std::string entity_tag(const httplib::Result& result) {
    if (!result) {
        ADD_FAILURE() << "no answer: " << httplib::to_string(result.error());
        return "";
    }
    const std::string tag = result->get_header_value("ETag");
    // The expression must match the whole tag, so a weak one such as W/"12" or one without quotes
    // fails. The faulty tag is still returned, so callers must not count on its form.
    EXPECT_TRUE(std::regex_match(tag, std::regex("\"[0-9]+\""))) << "ETag: " << tag << " for " << result->body;
    return tag;
}

// Plays two clients on one file. This one reads the tag, the other one makes a change, and then
// this one's change must be refused for the old tag and accepted for the current one. The same
// steps are run for each kind of change.
TEST(ScaleApi, AChangeWithIfMatchIsMadeOnlyOnTheStateItNames) {
    IonogramTexts later;
    later.time = "[1995,6,1,1,0,0]";
    // The first ionogram is removed, so the indexes move and a change meant for the old list would
    // hit another ionogram.
    const Change delete_first{"DELETE", "/api/ionograms/0", "", 200};
    struct Case {
        const char* what;
        std::string content;
        Change other;   // what another client changes first
        Change change;  // what this client then sends, on the state it read before
    };
    // The change of a row is made four times at the end of the test. With six ionograms in the
    // deletion's file, the other client's deletion leaves five, and the four at index 1 find 5, 4,
    // 3 and 2, so index 1 exists each time. The station's row starts from a header alone, since a
    // station cannot change once ionograms are there.
    const Case cases[] = {
        {"the station", ended_lines(testing::example_header_lines, "\r\n"),
         {"PUT", "/api/station", station_with("name", R"("OTHER STATION")"), 200},
         {"PUT", "/api/station", example_station, 200}},
        {"an append", testing::generated_trace_file(3), delete_first,
         {"POST", "/api/ionograms", later.body(), 201}},
        {"a replacement", testing::generated_trace_file(3), delete_first,
         {"PUT", "/api/ionograms/1", later.body(), 200}},
        {"a deletion", testing::generated_trace_file(6), delete_first, {"DELETE", "/api/ionograms/1", "", 200}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ServedFile served(c.content);
        RunningService& service = *served.service;
        ASSERT_TRUE(service.started()) << service.standard_error();
        // Taken before the other client's change, this tag is out of date for the rest of the
        // case.
        const std::string read_tag = entity_tag(service.get("/api/file"));
        const httplib::Result other = send_change(service, c.other, {});
        ASSERT_TRUE(other);
        ASSERT_EQ(other->status, c.other.status) << other->body;
        const std::string current = entity_tag(other);
        EXPECT_NE(current, read_tag);
        EXPECT_EQ(entity_tag(service.get("/api/file")), current);

        // Refused, and nothing changed: the state read before, or an If-Match that cannot be read.
        const std::string before = served.file();
        // The tag without its quotes, used to build malformed headers. The fallback keeps substr
        // from being given a wrapped length when entity_tag has returned an empty string.
        const std::string number = current.size() > 2 ? current.substr(1, current.size() - 2) : "1";
        // 412 answers a header that can be read but names no current state; 400 answers one that
        // breaks the syntax. The malformed ones are a number without quotes, a quote left open, a
        // list without a tag, a star beside a tag, and two tags without a comma. Three of them
        // contain the current tag, so finding it somewhere in the text is not enough.
        const std::pair<std::string, int> refusals[] = {
            {read_tag, 412},
            {"\"0\", " + read_tag, 412},
            {"W/" + current, 412},  // If-Match compares strongly: a weak tag never matches
            {number, 400},
            {"\"" + number, 400},
            {", ,", 400},
            {"*, " + current, 400},
            {current + " " + current, 400},
        };
        for (const auto& [if_match, status] : refusals) {
            SCOPED_TRACE("If-Match: " + if_match);
            const json refused = answer(send_change(service, c.change, {{"If-Match", if_match}}), status);
            EXPECT_EQ(served.file(), before) << "a refused change changed the file";
            if (status == 412) {
                const std::string message = refused["error"]["message"];
                EXPECT_NE(message.find("changed by another page or client"), std::string::npos) << message;
                EXPECT_NE(message.find("read the list again"), std::string::npos) << message;
            }
        }
        // Refused changes must not use up a revision, otherwise a client holding the current tag
        // would be refused for nothing.
        EXPECT_EQ(entity_tag(service.get("/api/file")), current);

        // Made, each with a new tag: the current one, a list that holds it, any, and none.
        std::string tag = current;
        // For "none" no condition below applies and the change goes out without If-Match, which
        // the service accepts as well.
        for (const char* condition : {"current", "list", "*", "none"}) {
            SCOPED_TRACE(condition);
            httplib::Headers headers;
            if (std::string(condition) == "current") headers = {{"If-Match", tag}};
            // The tag "0" does not match by itself, as the refusals above show, so it is the
            // second tag of the list that lets the change through.
            if (std::string(condition) == "list") headers = {{"If-Match", "\"0\", " + tag}};
            if (std::string(condition) == "*") headers = {{"If-Match", "*"}};
            const httplib::Result made = send_change(service, c.change, headers);
            answer(made, c.change.status);
            const std::string next = entity_tag(made);
            // The station's row stores the same station each time and must still get a new tag:
            // the tag follows the changes made, not the content.
            EXPECT_NE(next, tag);
            EXPECT_EQ(entity_tag(service.get("/api/file")), next);
            // The next round needs the tag just answered; the one before it would now give 412.
            tag = next;
        }
        EXPECT_NE(served.file(), before);
    }
}

// Runs the same file through the service and through the commands, each in a directory of its own,
// and expects the same picture, report and PRX file.
TEST(ScaleApi, PictureAndConversionAsTheCommandLineMakesThem) {
    const std::string file = example_file();
    ServedFile served(file);
    RunningService& service = *served.service;
    ASSERT_TRUE(service.started()) << service.standard_error();
    const httplib::Result picture = service.get("/api/ionograms/0/plot.svg");
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->status, 200);
    EXPECT_EQ(picture->get_header_value("Content-Type"), "image/svg+xml");
    answer(service.get("/api/ionograms/1/plot.svg"), 404);
    const json converted = answer(service.post("/api/convert", ""), 200);
    // Read as soon as the answer is there, so the PRX file must be complete before the service
    // answers. It lies beside the data file, under the same name with another ending.
    const std::string prx = testing::read_file(served.scratch.path() / "DAY.PRX");

    // tracekit plot and tracekit convert --json on the same file, elsewhere.
    testing::RunOptions options;
    options.files_before["DAY.DAT"] = file;
    options.arguments = {"plot", "DAY.DAT", "-o", "DAY.svg"};
    // run_tracekit is found without its namespace because its argument options has a type of that
    // namespace.
    const testing::RunResult plotted = run_tracekit("", options);
    // at throws when the command made no such file, which fails the test instead of comparing with
    // an empty text.
    EXPECT_EQ(picture->body, plotted.files.at("DAY.svg"));
    options.arguments = {"convert", "--json", "DAY.DAT"};
    const testing::RunResult command = run_tracekit("", options);
    // Both sides are compared as parsed JSON, so spacing and the order of names do not matter,
    // whereas the PRX files below must agree byte for byte.
    EXPECT_EQ(converted, json::parse(command.standard_output));
    EXPECT_EQ(converted["records"], 1);
    EXPECT_EQ(prx, command.files.at("DAY.PRX"));
}

// The header is the service's only sign of the file's line ending; the lines it appends must
// follow that and not its usual CR LF.
TEST(ScaleApi, AFileOfLinesEndedByLineFeedsKeepsThem) {
    const std::string header = ended_lines(testing::example_header_lines, "\n");
    ServedFile served(header);
    RunningService& service = *served.service;
    ASSERT_TRUE(service.started()) << service.standard_error();
    answer(service.post("/api/ionograms", IonogramTexts{}.body()), 201);
    EXPECT_EQ(served.file(), header + ended_lines(testing::example_ionogram_lines, "\n"));
}

TEST(ScaleApi, EndMarkersAfterTheLastIonogramGoWithTheFirstChange) {
    const std::string header = ended_lines(testing::example_header_lines, "\r\n");
    const std::string first = ended_lines(testing::example_ionogram_lines, "\r\n");
    // An empty line and a time line of zeros, which close the list of ionograms. Left in place,
    // they would stand between the last ionogram and an appended one.
    const std::string markers = "\r\n    0    0    0    0    0    0\r\n";
    ServedFile served(header + first + markers);
    RunningService& service = *served.service;
    ASSERT_TRUE(service.started()) << service.standard_error();
    EXPECT_NE(service.standard_error().find(
                  "tracekit: DAY.DAT: end markers follow its last ionogram; the first change leaves them out\n"),
              std::string::npos)
        << service.standard_error();
    // The markers are not counted as an ionogram, although the second line has the form of a time
    // line.
    EXPECT_EQ(answer(service.get("/api/file"), 200)["ionograms"].size(), 1u);
    EXPECT_EQ(served.file(), header + first + markers) << "nothing changes before a change";
    answer(service.post("/api/ionograms", IonogramTexts{}.body()), 201);
    // The new ionogram follows the old one directly, and no marker is written after it.
    EXPECT_EQ(served.file(), header + first + first);
}

TEST(ScaleApi, AnIncompleteLastIonogramIsOfferedUntilSavedOrDeleted) {
    const std::string header = ended_lines(testing::example_header_lines, "\r\n");
    const std::string first = ended_lines(testing::example_ionogram_lines, "\r\n");
    // The text stops within the E layer: it has a time, foE and one point, but neither an END nor
    // the other two layers. Its hour is 13 where the example's is 12, so the two ionograms can be
    // told apart.
    const std::string cut = " 1995    6   15   13    0    0\r\n    2.950\r\n    1.500  105.000\r\n";
    // Each way out gets a file and a service of its own, since either one removes the incomplete
    // ionogram for good.
    for (const char* ending : {"save", "delete"}) {
        SCOPED_TRACE(ending);
        ServedFile served(header + first + cut);
        RunningService& service = *served.service;
        ASSERT_TRUE(service.started()) << service.standard_error();
        // The message on standard error counts ionograms from 1, so its number 2 is index 1 in the
        // API.
        EXPECT_NE(service.standard_error().find(
                      "tracekit: DAY.DAT: its last ionogram (number 2) is incomplete; it stays as it is until it is saved "
                      "again or deleted\n"),
                  std::string::npos)
            << service.standard_error();
        const json file = answer(service.get("/api/file"), 200);
        ASSERT_EQ(file["ionograms"].size(), 2u);
        const json& incomplete = file["ionograms"][1];
        EXPECT_EQ(incomplete["complete"], false);
        EXPECT_EQ(incomplete["time"], json::parse("[1995,6,15,13,0,0]"));
        EXPECT_EQ(incomplete["E"], json::parse("[[1.5,105]]"));
        // An append would land after the cut lines, so it is refused until the last ionogram is
        // whole or gone.
        EXPECT_EQ(answer(service.post("/api/ionograms", IonogramTexts{}.body()), 409)["error"]["message"],
                  "the last ionogram is incomplete: save it again or delete it first");
        // A change elsewhere keeps it as it is.
        answer(service.put("/api/ionograms/0", IonogramTexts{}.body()), 200);
        // Ionogram 0 is replaced by the same example, so the file must come out unchanged to the
        // byte, the cut lines included.
        EXPECT_EQ(served.file(), header + first + cut);
        if (std::string(ending) == "save") {
            answer(service.put("/api/ionograms/1", IonogramTexts{.time = "[1995,6,15,13,0,0]"}.body()), 200);
            std::string saved = first;
            // The first match is the hour in the time line. Both texts are five characters, so the
            // line keeps its columns.
            saved.replace(saved.find("   12"), 5, "   13");
            EXPECT_EQ(served.file(), header + first + saved);
        } else {
            answer(service.del("/api/ionograms/1"), 200);
            EXPECT_EQ(served.file(), header + first);
        }
        // back is the ionogram at index 1 after saving and the one at index 0 after deleting; in
        // both cases the file ends with a complete one.
        EXPECT_EQ(answer(service.get("/api/file"), 200)["ionograms"].back()["complete"], true);
    }
}

}  // namespace
}  // namespace tracekit
