// The PRX reader: records read back with every problem named by record, line and group.
//
// A field is read when it stands as the writer puts it: right-aligned in its
// columns, blanks before it and none within. Integers are an optional sign
// and digits; reals need their decimal point (a Fortran read would take the
// last digits of a number without one as its decimals, which is rarely what
// a typist meant), and only the E9.4E1 fields an exponent; Z1 digits are 0-9
// and A-F (or a-f). Blanks after the last
// field of a line are allowed, and a station line may be shorter than its 120
// characters (editors drop trailing blanks); it is padded with blanks.
//
// Lines end with CR LF or LF, and the last line may have no ending. The reader
// holds at most two lines at a time, each cut to prx_kept_line_length
// characters, so that any input (binary junk) is read in one pass in bounded
// memory; a line longer than longest_line_length (1 MiB) ends the reading.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <istream>
#include <stdexcept>
#include <string>
#include <vector>

#include "formats/data_fault.hpp"
#include "formats/prx_writer.hpp"

namespace tracekit {

// Characters of a line that the reader keeps; a longer line is a problem.
constexpr std::size_t prx_kept_line_length = 1024;

// The PRX file could not be read (a failure of the file, not its content).
class PrxReadError : public FileFailure {
public:
    using FileFailure::FileFailure;
};

// A line of the PRX file is longer than longest_line_length, the limit of
// every reader: no PRX file has one, and an endless line (/dev/zero) would
// never end. what() is the whole report: "line N of FILE is longer than
// 1048576 characters".
class PrxLineTooLongError : public PrxReadError {
public:
    using PrxReadError::PrxReadError;
};

// One problem of a record, a fault of the data: message is what is wrong,
// without the group ("line 2 of 3 is missing"); line_number the line of the
// file it concerns (1 for the first; for a missing line, the line where it
// should stand); line_text that line as the reader holds it, when it is there.
struct PrxProblem : DataFault {
    int record = 0;    // 1 for the file's first record
    int group = 0;     // 1 to 42, or 0 for the group counts themselves
};

// One record as read.
struct PrxRecordRead {
    int number = 0;          // 1 for the file's first record
    int first_line = 0;      // line of its first count line
    int last_line = 0;       // its last line, lines that belong to no record after it included
    bool counts_read = false;  // both count lines could be read
    PrxRecord record;        // every value read; a value that could not be read stays 0
    // Line on which group g begins (index g, 1 to 42; 0 for the count lines),
    // 0 when the group is absent or its first line is missing.
    std::array<int, prx_data_group_count + 1> group_lines{};
    // For group g (index g), one flag for each value that its count gives it
    // (at most its capacity; one for the station line), true once the value
    // was read: false where its field, its line or the rest of its group
    // could not be read, and the value stays 0.
    std::array<std::vector<bool>, prx_data_group_count + 1> values_read{};
    std::vector<PrxProblem> problems;  // in the order found
};

// True when value `index` (from 0) of group g lies within the group's count
// and could not be read.
bool prx_value_unread(const PrxRecordRead& read, int group, std::size_t index);

// A line of the PRX file as the reader holds it.
struct PrxLine {
    int number = 0;           // 1 for the first line of the file
    std::string text;         // without its line ending, at most prx_kept_line_length + 1 characters
    std::int64_t length = 0;  // the line's full length, line ending excluded
};

// Reading position in a PRX file; each read starts at the line after the
// last one taken.
struct PrxReader {
    std::istream& in;
    std::string file_name = "the PRX file";  // the file as its messages name it
    int line_number = 0;          // lines taken from the file so far
    int records_begun = 0;        // records read so far
    std::deque<PrxLine> pending{};  // lines read ahead, at most two
};

// Reads the next record.
//
//   reader  in/out  the file and its position
//   result  out     the record, its lines and its problems
//
// Returns false, with result untouched, when no line is left. A record whose
// count lines cannot be read has problems and no groups; the reader then
// looks for the next two lines that read as count lines and takes every line
// before them as part of the damaged record. A group line that is missing is
// noticed when the line in its place reads as the first line of the record's
// next group or as the count lines of a next record. Throws PrxReadError when
// the stream itself fails.
bool read_prx_record(PrxReader& reader, PrxRecordRead& result);

// True when the next two lines, not yet taken, read as the count lines of a
// record (80 counts, the last 38 of them 0); they stay to be read. Throws
// PrxReadError when the stream fails.
bool prx_record_begins(PrxReader& reader);

// A problem as one line of text: "group 11 (F2 frequencies): WHAT", or
// "group counts: WHAT" for group 0.
std::string describe_prx_problem(const PrxProblem& problem);

}  // namespace tracekit
