// The structure check of an existing trace data file: whether an entry
// session can go on in it, where, and what its ionogram blocks hold.
#pragma once

#include <cstdint>
#include <functional>
#include <istream>
#include <string>

#include "formats/trace_records.hpp"

namespace tracekit {

// Where an entry session goes on in an existing trace data file.
struct ContinuationPoint {
    StationConstants station;            // lines 1 and 2 (name padded to 120 characters)
    int complete_ionograms = 0;          // ionograms whose F2 end line is in the file
    ObservationTime last_complete_time;  // the last of them, when there is one
    std::uint64_t complete_end = 0;      // bytes up to the end of the last complete
                                         // ionogram (of line 2 when there is none)
    std::uint64_t file_size = 0;         // bytes read; above complete_end when an
                                         // incomplete ionogram follows
    bool incomplete_time_known = false;  // the incomplete ionogram's time line is whole
    ObservationTime incomplete_time;     // and holds this time
    bool end_marker = false;             // what follows complete_end is end markers, not an
                                         // incomplete ionogram
    bool last_line_unended = false;      // the last complete ionogram's F2 end line is the
                                         // file's last line and has no line ending, which
                                         // continuing adds before anything else
    bool last_line_ends_in_cr = false;   // and that line ends in the carriage return of a
                                         // line ending cut before its line feed
};

// What a trace data file on disk allows.
struct TraceFileSurvey {
    bool continuable = false;
    std::string reason;       // when not continuable: the record that says why, as stored
    int line_number = 0;      // and the line that stops it, 0 when the station lines are missing
    ContinuationPoint point;  // when continuable
    std::string refused_value;  // when a station constant read is outside its range: what is
                                // wrong (describe_refused_station_constants); else empty
};

// One ionogram block of the file as the survey read it.
struct SurveyedBlock {
    std::uint64_t start = 0;  // bytes from the start of the file to its time line
    std::uint64_t end = 0;    // to the end of its F2 end line (the file's end when incomplete)
    bool complete = false;    // its F2 end line is in the file
    bool time_known = false;  // its time line is whole and valid
    IonogramRecord values;    // time, critical frequencies and points as written, as far
                              // as the block goes (99.0 for a layer not reached); a
                              // trace may hold more points than its layer's capacity
};

// Called with every block read, in file order, the incomplete last one included.
using SurveyedBlockObserver = std::function<void(const SurveyedBlock&)>;

// Reads an existing trace data file with the trace data file reader to find
// where an entry session would go on.
//
//   file  in  the file, read from its beginning (opened in binary mode, so
//             that positions are byte offsets)
//
// The file can be continued when it holds no zero byte, its station lines are
// whole and readable with constants the station setup accepts, and every
// ionogram block reads by the layout of the file (a time line with a valid
// date, three critical frequencies each followed by points and an end line),
// except that the last block may stop short at the end of the file, or be
// followed by nothing but end markers: lines that end the data for the
// conversion (a blank line, or a time line of year 0 whose date fails, such
// as all zeros), which continuing removes. A last line without a line ending
// is an unfinished write: the block it belongs to counts as incomplete,
// unless the line is the block's whole F2 end line (END), which the
// conversion reads as such (point.last_line_unended). Values are not checked beyond that: an
// ionogram that the conversion refuses stays as the operator left it.
//
//   on_block  when set, called with each block as it is read; a file found
//             not continuable afterwards may have shown blocks before
TraceFileSurvey survey_trace_file(std::istream& file, const SurveyedBlockObserver& on_block = {});

}  // namespace tracekit
