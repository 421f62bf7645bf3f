// The check and show forms of the command line: PRX files read back, checked and listed.
//
// check says whether every record is readable; show lists what each record holds.
#pragma once

#include <istream>
#include <ostream>
#include <string>
#include <vector>

namespace tracekit {

// Checks every record of each PRX file ("-": standard input, shown as
// "standard input"; "input" "-" in JSON): that it reads in the group layouts
// the writer writes, and what it means (date, counts, grids, critical
// frequencies). Shows on `out`, per file, either
//   FILE: N records, all readable
// or, for the first problem of each record that has one,
//   FILE: record K (line L): WHAT
// followed by "FILE: N records, K with problems". An empty file shows
// "FILE: no records, the file is empty". A file that cannot be opened or
// read is shown on standard error: tracekit: FILE: cannot open "FILE": REASON.
//
// With json each file gets one JSON object on `out` instead (JSON Lines), the
// members in this order:
//   "input"     the file as given
//   "problems"  every problem of every record: "record", "line", "group"
//               (null for the count lines) and "message", the WHAT of check
//   "ok"        true when every record is readable and has no finding
//   "records"   the records read
// and, for a file that is empty or cannot be opened or read:
//   "message"   what is wrong with it
// The object is written as the file is read, each record's problems as they
// are found, so that a file of any size takes the memory of one record.
//
// Returns 0 when every record of every file is readable and has no finding,
// 1 otherwise.
int check_prx_files(const std::vector<std::string>& prx_file_names, bool json, std::istream& standard_input,
                    std::ostream& out, std::ostream& err);

// Lists every record of one PRX file ("-": standard input) for people, one
// block per record: the station, the time, the critical frequencies, the predictions (999.9 shown
// as "none") and each layer's grid with its heights ("-" where no trace point
// lies), and every problem of a damaged record.
//
// With json each record is one JSON object on `out` (JSON Lines): "input",
// "record", "first_line", "last_line", "ok", "problems" (as for check);
// then, when its count lines could be read, "station", "gyrofrequency",
// "dip_angle", "latitude", "longitude", "sunspot_number", "time" (year,
// month, day, day_of_year, hour, minute, second; null when its digits are
// unreadable, month and day null when the day does not exist), "foe",
// "fof1", "fof2", "lowest_e_frequency", "lowest_f_frequency",
// "predicted_foe", "predicted_fof1", "frequency_step" and "layers" ("F2",
// "F1", "E", each with "count", "start", "step", "frequencies" and
// "heights"). Frequencies are in MHz, heights in km; 999.9 and a height
// without a trace point are null. A value that could not be read is "?" in
// the listing and null in JSON, never the 0 that the record holds for it.
//
// Returns 0 when every record is readable and has no finding, 1 otherwise;
// a file that cannot be opened or read is shown on standard error as check
// shows it, and an empty file says so.
int show_prx_file(const std::string& prx_file_name, bool json, std::istream& standard_input, std::ostream& out,
                  std::ostream& err);

}  // namespace tracekit
