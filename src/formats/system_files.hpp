// The operating system's side of a run's files: opening, identity on disk, reasons.
#pragma once

#include <fstream>
#include <string>
#include <utility>

namespace tracekit {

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

// Opens a PRX file for reading, as open_trace_input opens a trace data file.
std::string open_prx_input(std::ifstream& file, const std::string& name);

// Opens a PRX file to be written from its beginning (created, or emptied).
// Returns an empty text on success, else the system's description of the failure.
std::string open_prx_output(std::ofstream& file, const std::string& name);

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
