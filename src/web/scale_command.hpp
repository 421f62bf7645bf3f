// `tracekit scale FILE [--port N]`: a local service that edits one trace data
// file for the scaling page in the browser, with the dialogue's rules.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "conversion/run_records.hpp"

namespace tracekit {

// Runs the scaling service.
//
//   arguments  the command line after "scale": FILE, and --port N (or
//              --port=N; 0, the default, takes a free port)
//   out        receives one line, http://127.0.0.1:PORT/#token=TOKEN, at once
//   err        the log, and the reports of failures
//   settings   where the coefficient maps are looked for
//
// Serves on 127.0.0.1 until SIGINT, SIGTERM or SIGHUP, then finishes the
// requests in progress. Returns 0 then; 1 when the file cannot be locked,
// read or scaled, or the port cannot be listened on; 2 for a usage error.
int run_scale_command(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err,
                      const ProgramSettings& settings);

}  // namespace tracekit
