// The operating system's side of a run's files: opening, identity on disk, reasons.
#pragma once

#include <fstream>
#include <stdexcept>
#include <string>
#include <utility>

struct stat;

namespace tracekit {

// A failure of a file or of what the run needs from its surroundings, which
// ends what the run was doing with that file: what() is the whole report;
// file() the file as named (empty where the failing code knows only a
// stream), reason() the system's reason or what is wrong with the file.
// Every failure to open, read or write a file is one of these.
class FileFailure : public std::runtime_error {
public:
    explicit FileFailure(const std::string& report, std::string file = {}, std::string reason = {})
        : std::runtime_error(report), file_(std::move(file)), reason_(std::move(reason)) {}
    const std::string& file() const { return file_; }
    const std::string& reason() const { return reason_; }

private:
    std::string file_;
    std::string reason_;
};

// A file that cannot be opened: "cannot open "NAME": REASON".
class FileOpenError : public FileFailure {
public:
    FileOpenError(const std::string& file, const std::string& reason)
        : FileFailure("cannot open \"" + file + "\": " + reason, file, reason) {}
};

// A file that cannot be written whole: "cannot write to "NAME": REASON".
class FileWriteError : public FileFailure {
public:
    FileWriteError(const std::string& file, const std::string& reason)
        : FileFailure("cannot write to \"" + file + "\": " + reason, file, reason) {}
};

// Where a file lives on disk: device and inode, the same for every name that
// reaches it.
using FileIdentity = std::pair<unsigned long long, unsigned long long>;

// The identity of the file whose status (stat, lstat or fstat) is given.
FileIdentity identity_of(const struct ::stat& status);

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
// Throws FileOpenError with the system's reason ("No such file or
// directory", "Is a directory") when it cannot be opened.
void open_trace_input(std::ifstream& file, const std::string& name);

// As open_trace_input, and gives the identity of the file opened, taken by
// its name at once after the open, so that an output can be refused when it
// would be that same file (see open_partial_file).
void open_trace_input(std::ifstream& file, const std::string& name, FileIdentity& identity);

// Opens a PRX file for reading, as open_trace_input opens a trace data file.
void open_prx_input(std::ifstream& file, const std::string& name);

// Opens a file to be written from its beginning (created, or emptied).
// Throws FileOpenError when it cannot be opened.
void open_output(std::ofstream& file, const std::string& name);

// Opens an existing file to be written at its end; what it holds stays.
// Throws FileOpenError when it cannot be opened.
void open_output_appending(std::ofstream& file, const std::string& name);

// The system's description of the last failed file operation (errno), or
// `otherwise` when the system gave none.
std::string system_reason(const char* otherwise);

// The system's description of the last failed write (errno), or "the file
// refused the output" when the system gave none.
std::string write_failure_reason();

// True when the name leads to the file open as `descriptor` (the same device
// and inode): not when the file was removed or replaced under the name.
bool name_leads_to(const std::string& name, int descriptor);

// True when another open file holds a lock (flock) on the file the name
// reaches, as a writer holds the lock of what it writes; false when none
// does or the name reaches nothing. The lock is only looked at, not kept.
bool locked_by_another(const std::string& name);

// Where a name leads on disk: its absolute path with every link followed,
// also a link to a file that does not exist yet (which writing through the
// link creates), and a missing name placed in its folder. A folder that
// reaches nothing, or links that never end, leave the name as given.
std::string followed_name(const std::string& name);

}  // namespace tracekit
