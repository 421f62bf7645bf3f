// The JSON API of a scaling service over its trace data file: the file, the
// station, the ionograms (appended, replaced, removed, or only checked), an
// ionogram's picture and the conversion. Every change goes through the
// dialogue's own entry rules and is in the file, whole, before it is
// answered; requests are served one at a time.
//
// Each change applied gives the file's state a new revision, which the
// answers about that state carry as their entity tag (ETag: "N"); a change
// sent with If-Match is made only while the state is the one it names, so
// that a client whose list is out of date cannot change another ionogram
// than the one it means.
#pragma once

#include <cstdint>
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
    std::uint64_t revision = 1;   // of the file's state: one more for every change applied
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
