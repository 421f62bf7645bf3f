// The trace data file that a scaling service edits: what it holds, read with
// the trace data file reader and the survey of an existing file, and the
// bytes it holds after a change.
//
// A block that no change touched keeps the bytes it had, so that a file
// written by other means stays as it was wherever the operator changed
// nothing; a block entered through the service holds the lines the dialogue
// writes for the same values, with the file's own line ending.
#pragma once

#include <cstddef>
#include <istream>
#include <optional>
#include <string>
#include <vector>

#include "entry/refusal.hpp"
#include "formats/data_fault.hpp"
#include "formats/system_files.hpp"
#include "formats/trace_records.hpp"
#include "models/prediction.hpp"
#include "models/prediction_set.hpp"

namespace tracekit {

// What the file held on disk when the service last read or wrote it.
struct FileOnDisk {
    FileIdentity identity{};  // device and inode
    std::string bytes;        // its whole content
};

// One ionogram of the file.
struct HeldIonogram {
    IonogramRecord values;      // MHz and km as entered, snapped; read from the file, as the
                                // entry rules take them (snapped, foE rounded), or as the
                                // file holds them where the rules refuse one
    bool complete = true;       // false for the last ionogram of an interrupted dialogue
    bool time_known = true;     // its time line is whole and valid
    std::string lines;          // its block as the file holds it
    PredictionSet predictions;  // for its time at the station, when time_known
    Refusal verdict;            // OPTION 1's note on it; none when it converts
};

// The whole file.
struct ScaledFile {
    std::string line_end = "\r\n";  // "\n" for a file whose lines end in LF alone
    bool has_station = false;       // lines 1 and 2 are in the file
    StationConstants station;       // when has_station
    std::string station_lines;      // lines 1 and 2 as the file holds them
    std::vector<HeldIonogram> ionograms;
    bool end_markers = false;  // end markers (blank or all-zero time lines) follow the last
                               // ionogram in the file; the first change leaves them out
    Fof2CoefficientStore coefficients;  // for the predictions and OPTION 1's checks
    FileOnDisk on_disk;                 // what the service last read or wrote, to tell
                                        // a change made by another program
};

// What a name reaches on disk now.
struct DiskRead {
    enum class Outcome {
        read,         // a regular file, whose identity and bytes are in file
        missing,      // nothing
        not_regular,  // a FIFO, a device, a folder: not opened for more than a look
        failed,       // it cannot be read; reason says why
    };
    Outcome outcome = Outcome::failed;
    FileOnDisk file;
    std::string reason;  // when failed: the system's reason, as "Permission denied"
};

// Reads a file whole, without waiting on one that is no regular file (a
// FIFO's open does not block).
DiskRead read_from_disk(const std::string& name);

// How an attempt to put a change into the file went.
struct FileWrite {
    enum class Outcome {
        written,
        changed_elsewhere,  // the file is not what the service last read or wrote
        failed,             // it could not be looked at or written
    };
    Outcome outcome = Outcome::written;
    std::string problem;  // when not written: the message for the log and the answer,
                          // which says that the file was left as it was
};

// Reads an existing trace data file (an empty one holds nothing yet).
//
//   content  in      the file's bytes
//   file     in/out  coefficients: in; everything else is filled
//
// Returns what stops the file from being scaled (its message without a
// line-control blank, and the line at fault, 0 when there is none), or none
// when it can be scaled: when it holds no zero byte, its station lines are
// whole and accepted, and each ionogram block reads by the layout of the
// file, the last one possibly incomplete or followed by end markers. Lets
// CoefficientFileError of the predictions pass.
std::optional<DataFault> read_scaled_file(const std::string& content, ScaledFile& file);

// Fills an ionogram's predictions and verdict from its values and lines, and
// brings the values of a whole one to the form the entry rules give them.
void judge_ionogram(ScaledFile& file, HeldIonogram& ionogram);

// The lines of the station as the dialogue writes them, with the file's line end.
std::string station_lines_of(const StationConstants& station, const std::string& line_end);

// Lines as the dialogue writes them (each ended by CR LF), with the file's line end.
std::string with_line_end(const std::string& lines, const std::string& line_end);

// A change to the file's blocks: the station lines replaced, an ionogram
// appended, one replaced, or one removed.
struct FileChange {
    enum class Kind { station, append, replace, remove };
    Kind kind = Kind::append;
    std::size_t index = 0;  // replace and remove: the ionogram, from 0
    std::string lines;      // station, append and replace: the new lines, with the file's line end
};

// The file's bytes once a change is made.
std::string file_bytes_after(const ScaledFile& file, const FileChange& change);

// Puts new bytes in place of a file's, whole: written beside it as a partial
// file, synced and renamed over it (see formats/partial_file), so that a kill
// at any moment leaves the old bytes or the new.
//
//   name   the file as given; a link to it stays a link
//   bytes  its whole new content
//
// Returns an empty text on success, else "cannot write "NAME": REASON" with
// the file as it was.
std::string write_file_whole(const std::string& name, const std::string& bytes);

// Puts new bytes in place of the file's, as write_file_whole does, only when
// the file is still the one the service last read or wrote: the same file on
// disk (device and inode) with the same bytes. A file removed meanwhile is
// written again, whole.
//
//   name     the file as given
//   on_disk  in/out  what the service last read or wrote; the new bytes and
//                    identity once written, else as it was
//   bytes    the file's whole new content
FileWrite write_unless_changed(const std::string& name, FileOnDisk& on_disk, const std::string& bytes);

}  // namespace tracekit
