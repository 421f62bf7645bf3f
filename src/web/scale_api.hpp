// The JSON API of a scaling service over its trace data file: the file, the
// station, the ionograms (appended, replaced, removed, or only checked), an
// ionogram's picture and the conversion. Every change goes through the
// dialogue's own entry rules and is in the file, whole, before it is
// answered; requests are served one at a time.
#pragma once

#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "conversion/run_records.hpp"
#include "web/http_service.hpp"
#include "web/scaled_file.hpp"

namespace tracekit {

// Everything a scaling service works on.
struct ScaleState {
    std::string file_name;   // FILE as given
    ScaledFile file;
    ProgramSettings settings;                      // where the coefficient maps are looked for
    std::function<void(const std::string&)> log;   // one line to the service's log
    std::mutex mutex;                              // held by each request for all it does
};

// The routes of the API (see the README for what each takes and answers):
//   GET /api/file, PUT /api/station, POST /api/ionograms,
//   PUT and DELETE /api/ionograms/K, POST /api/check,
//   GET /api/ionograms/K/plot.svg, POST /api/convert
std::vector<ApiRoute> scale_api_routes(ScaleState& state);

}  // namespace tracekit
