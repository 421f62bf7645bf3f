// One typed OPTION 0 session run through the dialogue in the test's own process.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace tracekit::testing {

// What the dialogue made of a typed session.
struct DialogueSession {
    bool completed = false;  // false when the answers ran out before the run ended
    std::string file;        // the trace data file, when completed
    std::string screen;      // everything shown
};

// Runs OPTION 0 from the station question on, with the answers typed one a
// line and no coefficient maps, writing the trace data file file_name anew.
DialogueSession run_dialogue_session(const std::vector<std::string>& answers, const std::filesystem::path& file_name);

}  // namespace tracekit::testing
