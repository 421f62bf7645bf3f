// One typed OPTION 0 session run through the dialogue in the test's own process.
#include "support/dialogue_session.hpp"

#include <sstream>

#include "dialogue/console.hpp"
#include "dialogue/run_state.hpp"
#include "dialogue/station_setup.hpp"
#include "support/run_tracekit.hpp"
#include "support/temporary_directory.hpp"

namespace tracekit::testing {

// Feeds the answers to the station setup through a string stream and collects the screen in
// another. If the answers run out, EndOfInputError ends the session early: the screen so far is
// returned, with completed false and the file text empty.
DialogueSession run_dialogue_session(const std::vector<std::string>& answers, const std::filesystem::path& file_name) {
    DialogueSession session;
    std::istringstream in(ended_lines(answers, "\n"));
    std::ostringstream out;
    Console console{in, out};
    RunState state;
    state.records.coefficients.primary_directory = "/nonexistent/tracekit-ursi";
    state.trace_output.open(file_name, std::ios::out | std::ios::binary | std::ios::trunc);
    try {
        run_station_setup(state, console);
    } catch (const EndOfInputError&) {
        session.screen = out.str();
        return session;
    }
    // Closing writes out what the stream still buffers; read_file could otherwise return a
    // shortened file.
    state.trace_output.close();
    session.completed = true;
    session.file = read_file(file_name);
    session.screen = out.str();
    return session;
}

}  // namespace tracekit::testing
