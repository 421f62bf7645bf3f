// OPTION 0 on a file that already exists: read it first, then offer to go on
// where an interrupted entry session stopped, to write it over, or to take
// another name.
//
// Continuing never rewrites what the file holds: new lines are appended, and
// only an ionogram that was left incomplete at the end is cut off (by
// truncating the file where the last complete ionogram ends) to be entered
// again.
#pragma once

#include <cstdint>
#include <istream>
#include <string>

#include "dialogue/console.hpp"
#include "dialogue/run_state.hpp"
#include "entry/trace_file_survey.hpp"
#include "formats/trace_records.hpp"

namespace tracekit {

// What the operator chose for a file that already exists.
enum class ExistingFileChoice { write_from_start, continue_file, give_another_name };

// OPTION 0, after the name is accepted: a missing or empty file (or anything
// but a regular file) is written from its start without a question. For an
// existing file the note " NOTE: The file "NAME" already exists." is shown;
// then, for a file that can be continued, what it holds, the note of an
// incomplete last ionogram and the question " Continue it (C), overwrite it
// (Y) or give another name (N)? " until one of the three is answered; for any
// other file the reason why it cannot be continued and " Overwrite it? (Y/N): "
// (anything but Y or y gives another name).
//
//   name   in   the trace data file's name as typed, trimmed
//   point  out  where to go on, for continue_file
//
// Throws EndOfInputError at the end of the input.
ExistingFileChoice ask_about_existing_file(Console& console, const std::string& name, ContinuationPoint& point);

// Opens the trace data file to continue it: cuts off an incomplete last
// ionogram (truncating the file at point.complete_end) and opens
// state.trace_output to append; sets state.records.station from the file and
// state.continues_file.
//
// Returns an empty text on success, else the system's description of a
// failure to cut the file (a file that cannot be written is left as it was);
// throws FileOpenError when it cannot be opened to append.
std::string open_continued_file(RunState& state, const ContinuationPoint& point);

// Goes on with a continued file: shows the station's reference values as the
// station setup shows them, then enters ionograms from the time question on,
// appending every line.
void continue_ionogram_entry(RunState& state, Console& console);

}  // namespace tracekit
