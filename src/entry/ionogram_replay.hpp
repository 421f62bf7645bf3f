// A whole ionogram entered at once, value by value in the dialogue's order,
// for a front end that takes an ionogram's values together.
#pragma once

#include <array>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "conversion/run_records.hpp"
#include "entry/refusal.hpp"
#include "formats/trace_records.hpp"

namespace tracekit {

// One layer as typed: its critical frequency and the points typed after it.
struct TypedLayer {
    float critical_frequency = no_critical_frequency;  // MHz, as typed; 99.0 for no layer
    std::vector<TracePoint> points;  // MHz and km, as typed; the operator's word follows the last
};

// One ionogram as typed.
struct TypedIonogram {
    ObservationTime time;             // UT, the year as typed
    std::array<TypedLayer, 3> layers; // E, F1, F2
};

// Refuses a typed point that follows the end of its trace: a point at the
// critical frequency, a full trace, or a layer given as 99.0.
constexpr const char* point_after_end_message = " ERROR: The trace has ended before this point!";

// Which value of a typed ionogram a replay refused.
enum class ReplayStage { time, critical_frequency, point };

struct ReplayRefusal {
    ReplayStage stage = ReplayStage::time;
    Layer layer = Layer::e;  // for a critical frequency or a point
    int point_number = 0;    // for a point: its position in TypedLayer::points, from 1
    std::string message;     // as stored
    TracePoint value;        // the refused value as the rules saw it: a point snapped or
                             // rounded (as the dialogue echoes it), a critical frequency
                             // snapped (foF1, foF2) or as typed (foE) in its frequency
};

struct ReplayResult {
    std::optional<ReplayRefusal> refusal;  // the first refused value; nothing after it was offered
    std::string lines;                     // when accepted: the ionogram's lines of the
                                           // trace data file, each ended by CR LF
    Refusal conversion_note;               // when accepted: check_entered_ionogram of lines
};

// Writes an entered ionogram's lines as the dialogue writes them: the time
// line, then for each layer its critical-frequency line, its points (none
// when 99.0) and its end line. Throws TraceFileWriteError when the stream fails.
void write_ionogram_lines(std::ostream& out, const IonogramRecord& ionogram);

// Enters a typed ionogram as the dialogue would: the time (refuse_observation_time),
// the predictions, the grid steps set to unset_grid_step, then foE, the E
// points, foF1, the F1 points, foF2 and the F2 points (accept_critical_frequency,
// accept_point), then OPTION 1's check of its lines.
//
//   typed    in      the values as typed
//   records  in/out  station and coefficients: in (the store is loaded as
//                    the dialogue loads it); ionogram, frequency_step,
//                    height_step and predictions: out, as the dialogue leaves
//                    them (up to the refused value when one is refused)
//
// Returns the first refusal, or the lines and the note. Throws
// CoefficientFileError for a malformed coefficient file.
ReplayResult replay_ionogram(const TypedIonogram& typed, RunRecords& records);

}  // namespace tracekit
