// The files of the command-line forms: the names they write and the refusals
// that keep an input from being written over.
#pragma once

#include <istream>
#include <stdexcept>
#include <string>
#include <vector>

namespace tracekit {

// A command line that cannot be run as given; what() says why, without the
// "tracekit: " prefix. The run ends with exit status 2 before any file is touched.
class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The name that stands for standard input (as a file to read) and standard
// output (as a file to write): "-".
inline constexpr const char* standard_stream_name = "-";

// A file's name as a form's lines show it: standard input or standard output
// for "-", else the name as given.
//
//   name       the name as given
//   as_output  true for a file written, false for one read
std::string shown_file_name(const std::string& name, bool as_output);

// True for an input that can be read only once, as it comes: "-", a name
// under /proc, a name under /dev that is no regular file or whose folder is
// /dev or lies under /proc (/dev/stdin, /dev/fd/63 of a process
// substitution; a file of /dev/shm, or a link there to one, is a file), or a
// file that is neither a regular file nor a directory (a FIFO, a device, a
// socket). A name that reaches nothing is none: opening it says what is
// wrong.
bool reads_once(const std::string& name);

// Reads the whole of an input that can be read only once (see reads_once),
// so that it can be looked at and then drawn: standard input for "-", else
// the named file.
//
//   name            the file as given
//   standard_input  read for "-"
//   content         out  everything the input held
//
// Reading stops once a line is longer than longest_line_length, so that an
// endless input is held no further. Returns an empty text, or the failure:
// "cannot open "NAME": REASON", or "cannot read "NAME": REASON".
std::string hold_input(const std::string& name, std::istream& standard_input, std::string& content);

// True when a held input is to be drawn as a PRX file: its first two lines
// read as the count lines of a record.
bool holds_prx_records(const std::string& content);

// True when a file is to be read as a PRX file (drawn, checked): its name looks like one
// (".PRX" or ".prx" at the first "." or blank of its last path component),
// or its first two lines read as the count lines of a record.
bool is_prx_file(const std::string& file_name);

// The default picture name of a trace data file, formed like its PRX name:
// the directory part unchanged, the last path component up to its first "."
// or blank, then ".svg". 'ION1.DAT' gives 'ION1.svg', './data/M0115' gives
// './data/M0115.svg', 'MY FILE' gives 'MY.svg'.
std::string derive_picture_file_name(const std::string& trace_file_name);

// Refuses a trace data file named like a PRX file (".PRX" or ".prx" at the
// first "." or blank of its last component): throws UsageError.
void refuse_prx_named_input(const std::string& trace_file_name);

// Refuses an output file that would be one of the inputs (see same_file):
// throws UsageError naming it as `what` ("the picture"). Standard output and
// standard input ("-") are no file on disk and never the same.
void refuse_output_over_inputs(const std::string& output_file_name, const std::string& what,
                               const std::vector<std::string>& input_file_names);

// Where a batch conversion writes its PRX files: each beside its trace data
// file under the derived name (neither given), the one file's as named, or
// each in one folder under its derived name.
struct PrxNaming {
    std::string output_file;       // -o: the PRX file of the only trace data file, "-" for
                                   // standard output; empty when not given
    std::string output_directory;  // --output-dir: the folder of every PRX file; empty when not given
    bool dry_run = false;          // nothing is written, so an input that reads once needs no PRX name
};

// The PRX file names of a batch conversion, one per trace data file, in order;
// "-" for standard output, which the PRX file of standard input ("-") is
// unless -o names another.
//
// Throws UsageError, before any file is touched, when a name looks like a PRX
// file (".PRX" or ".prx" at the first "." or blank of its last component),
// when a PRX file would be one of the trace data files, when two different
// trace data files would write the same PRX file, when an input that reads
// once (see reads_once) has no PRX file named by -o or --output-dir (but in
// a dry run), when
// standard input is one of several files or goes to --output-dir, when -o is
// given with several files or with --output-dir, or when the output directory
// is none. The same file named twice is allowed: it is converted twice, to
// the PRX file named for it first (so that two spellings of one name, such
// as "A.DAT" and "./A.DAT", write "A.PRX" in turn, not at once).
std::vector<std::string> prx_file_names(const std::vector<std::string>& trace_file_names,
                                        const PrxNaming& naming = {});

}  // namespace tracekit
