// The command-line forms that read PRX files back: check, which says whether
// every record is readable, and show, which lists what each record holds.
#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace tracekit {

// Checks every record of each PRX file: that it reads in the group layouts
// the writer writes, and what it means (date, counts, grids, critical
// frequencies). Shows on `out`, per file, either
//   FILE: N records, all readable
// or, for the first problem of each record that has one,
//   FILE: record K (line L): WHAT
// followed by "FILE: N records, K with problems". An empty file shows
// "FILE: no records, the file is empty"; a file that cannot be opened or
// read, "FILE: cannot open "FILE": REASON" or "FILE: cannot read line N of
// the PRX file".
//
// Returns 0 when every record of every file is readable and has no finding,
// 1 otherwise.
int check_prx_files(const std::vector<std::string>& prx_file_names, std::ostream& out);

// Lists every record of one PRX file for people, one block per record: the
// station, the time, the critical frequencies, the predictions (999.9 shown
// as "none") and each layer's grid with its heights ("-" where no trace point
// lies), and every problem of a damaged record.
//
// Returns 0 when every record is readable and has no finding, 1 otherwise (a
// file that cannot be opened shows the line check shows for it).
int show_prx_file(const std::string& prx_file_name, std::ostream& out);

}  // namespace tracekit
