// The naming rule of a run's files: the PRX file named after the trace data file.
#pragma once

#include <cstddef>
#include <string>

namespace tracekit {

// Length of a file name's stem: the name up to the first "." or blank of its
// last path component (the whole name when there is none).
std::size_t file_name_stem_length(const std::string& file_name);

// Derives the PRX file name from a trace data file name (already trimmed).
//
//   trace_file_name  in   the name as typed, path included
//   prx_file_name    out  the directory part unchanged, then the last path
//                         component up to its first "." or blank, then ".PRX"
//
// Returns false, leaving prx_file_name alone, when the four characters at that
// "." or blank are exactly ".PRX" or ".prx": such a name looks like a PRX file.
// 'A.B.C' gives 'A.PRX', 'MY FILE' gives 'MY.PRX', 'DATA' gives 'DATA.PRX'.
bool derive_prx_file_name(const std::string& trace_file_name, std::string& prx_file_name);

// The typed line without its leading and trailing blanks and tabs.
std::string trimmed_file_name(const std::string& typed_line);

}  // namespace tracekit
