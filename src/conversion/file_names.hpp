// The files of a run: their names, and opening them.
#pragma once

#include <fstream>
#include <string>
#include <utility>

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

// Where a file lives on disk: device and inode, the same for every name that
// reaches it.
using FileIdentity = std::pair<unsigned long long, unsigned long long>;

// The identity of an existing file; false when the name reaches none.
bool identify_file(const std::string& name, FileIdentity& identity);

// True when both names reach the same file: the same name, or an existing
// file that is the same on disk (a link, or a name differing only in case on
// a case-insensitive file system).
bool same_file(const std::string& first, const std::string& second);

// Opens a trace data file for reading.
//
//   file  out  open on success
//   name  in   the file's name as given
//
// Returns an empty text on success, else the system's description of the
// failure ("No such file or directory", "Is a directory").
std::string open_trace_input(std::ifstream& file, const std::string& name);

// Opens a file to be written from its beginning (created, or emptied).
// Returns an empty text on success, else the system's description of the failure.
std::string open_output(std::ofstream& file, const std::string& name);

// Opens an existing file to be written at its end; what it holds stays.
// Returns an empty text on success, else the system's description of the failure.
std::string open_output_appending(std::ofstream& file, const std::string& name);

// The system's description of the last failed file operation (errno), or
// `otherwise` when the system gave none.
std::string system_reason(const char* otherwise);

// The system's description of the last failed write (errno), or "the file
// refused the output" when the system gave none.
std::string write_failure_reason();

}  // namespace tracekit
