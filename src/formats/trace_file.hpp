// The trace data file: its lines written as an ionogram is entered, and read back.
//
// Every written line ends with CR LF. The reader takes lines ended by CR LF or
// by LF alone, and a last line without any ending. It holds only the line it
// has just read, the line of the first value of the current read and, when it
// reads ahead, what the stream had at hand, never the whole file; it refuses
// a line longer than longest_line_length.
#pragma once

#include "formats/free_form.hpp"
#include "formats/trace_records.hpp"

#include <istream>
#include <memory>
#include <ostream>
#include <stdexcept>
#include <string>
#include <string_view>

#include "formats/system_files.hpp"

namespace tracekit {

// A line of the trace data file could not be written; the run ends. The
// writers know the stream only: reason() holds the system's reason, and the
// catcher names the file.
class TraceFileWriteError : public FileFailure {
public:
    using FileFailure::FileFailure;
};

// The trace data file could not be read (not its end: a failure of the file
// itself, or a line longer than longest_line_length); the run ends.
class TraceFileReadError : public FileFailure {
public:
    using FileFailure::FileFailure;
};

// The end marker that closes every layer's trace.
constexpr const char* trace_end_marker = "   END";

// Writes the station name line: the first 120 characters of station_name
// without their trailing blanks, or a single blank when they are all blank.
// Throws TraceFileWriteError when the stream fails.
void write_station_name_line(std::ostream& out, const std::string& station_name);

// Writes latitude, longitude (degrees), gyrofrequency (MHz), dip angle
// (degrees) and sunspot number, each in F9.3. Throws TraceFileWriteError.
void write_station_constants_line(std::ostream& out, const StationConstants& station);

// The text of a time line: year (as typed), month, day, hour, minute and
// second, each in I5.
std::string format_time_line(const ObservationTime& time);

// Writes the time line (see format_time_line). Throws TraceFileWriteError.
void write_time_line(std::ostream& out, const ObservationTime& time);

// Writes a layer's critical frequency (MHz, 99.0 for none) in F9.3.
// Throws TraceFileWriteError.
void write_critical_frequency_line(std::ostream& out, float critical_frequency);

// Writes a trace point: frequency (MHz) and virtual height (km), each in F9.3.
// Throws TraceFileWriteError.
void write_trace_point_line(std::ostream& out, const TracePoint& point);

// Writes the end marker "   END" of a layer's trace. Throws TraceFileWriteError.
void write_end_line(std::ostream& out);

// Writes a line ending alone: the end of a last line that a file was saved
// without; only its line feed after a carriage return that is there
// already. Throws TraceFileWriteError.
void write_line_ending(std::ostream& out, bool after_carriage_return);

// True when a frequency (MHz) or height (km) written in its F9.3 field keeps
// a blank before it, so that the free-form reading of the line cannot run two
// fields together: from -999.999 to 9999.999 once rounded to 0.001.
bool fits_real_field(float value);

// True when a time value written in its I5 field keeps a blank before it:
// from -999 to 9999.
bool fits_integer_field(std::int16_t value);

// A line of the trace data file: its number (the first line is 1) and its
// text without the line ending. Number 0 stands for no line.
struct TraceFileLine {
    int number = 0;
    std::string text;

    TraceFileLine() = default;
    TraceFileLine(int line_number, std::string_view line_text) : number(line_number), text(line_text) {}
};

// A line as the reader holds it: its number and its text, valid until the
// reader's next read. It becomes a TraceFileLine, which keeps the text,
// wherever the line is to outlive that read.
struct TraceFileLineView {
    int number = 0;
    std::string_view text{};

    operator TraceFileLine() const { return TraceFileLine(number, text); }
};

// Reading position in an open trace data file. Each read starts at the line
// after the last one taken.
//
// After a read, `line_number` and `line` are the last line it took: for an
// unreadable value the offending line, for a point whose height stood on the
// next line the height's line. `value_line` is the line the read's first value
// (or first item) stood on, number 0 when the read met no item; for the
// fixed-field lines it is the line itself. Both texts are views that hold
// until the next read: a line is parsed where the reader holds it, and only
// what is to be kept is copied.
//
// A reader that is the stream's only user may read ahead: it then takes from
// the stream whatever the stream has at hand (never waiting for more than a
// line needs) into `ahead`, and `in` stands past the lines taken. The lines
// are the same either way.
struct TraceFileReader {
    std::istream& in;
    int line_number = 0;             // lines taken from the file so far
    std::string_view line{};         // the last line taken, without its line ending
    TraceFileLineView value_line{};  // the line of the first value of the last read
    bool read_ahead = false;         // set before the first read
    std::string_view ahead{};        // read ahead: characters taken from the stream
    std::size_t ahead_next = 0;      //   the first of them not yet in a line
    bool ahead_at_end = false;       //   the stream has no more
    // Where the texts above stand: the room of what is read ahead (grown,
    // never cleared: only what the stream gave is looked at), a line read
    // without reading ahead, and the first value's line once the read has
    // taken a line after it.
    std::unique_ptr<char[]> ahead_room{};
    std::size_t ahead_room_size = 0;
    std::string line_text{};
    std::string value_line_text{};
};

// Reads the station name line.
//
//   station_name  out  the line's first 120 characters, padded with blanks to 120
//
// Returns false at the end of the file (station_name unchanged).
bool read_station_name_line(TraceFileReader& reader, std::string& station_name);

// Reads the station constants line: five fixed fields in columns 1-9, 10-18,
// 19-27, 28-36 and 37-45, in the order latitude, longitude, gyrofrequency,
// dip angle, sunspot number. Within a field blanks (not tabs) are dropped; a
// field of blanks, or one beyond the end of a short line, is 0; a value with a
// decimal point is taken as written; one without has its last three digits as
// decimals ('     1234' is 1.234, '       -5' is -0.005). With an exponent but
// no point the three implied decimals belong to the digits before the
// exponent ('     12E2' is 0.012E2 = 1.2). Columns after 45 are ignored.
//
//   station  out  the five reals; the name and, unless ok, everything else unchanged
//
// Returns ok, unreadable when a field is not such a number (the line is
// consumed), or end_of_input at the end of the file.
ValueRead read_station_constants_line(TraceFileReader& reader, StationConstants& station);

// Reads a time line: six fixed integer fields in columns 1-5, 6-10, 11-15,
// 16-20, 21-25 and 26-30 (year, month, day, hour, minute, second). Within a
// field blanks are dropped, so '1995 6 15' gives year 1995 and month 615; a
// field of blanks, or one beyond the end of a short line, is 0, so a blank
// line reads as all zeros. Columns after 30 are ignored.
//
//   time  out  the six values; unchanged unless ok
//
// Returns ok, unreadable when a field is not a signed 16-bit integer, or
// end_of_input at the end of the file.
ValueRead read_time_line(TraceFileReader& reader, ObservationTime& time);

// Reads a critical frequency: the first free-form number of the next line
// holding any item; blank lines before it are skipped, further items on its
// line ignored.
//
//   value       out  MHz; unchanged unless ok
//   value_line  out  number of the line of the first item, 0 when none was met
//
// Returns ok, unreadable when the first item is not a number (its line is
// consumed), or end_of_input when the file ends first.
ValueRead read_critical_frequency(TraceFileReader& reader, float& value, int& value_line);

// Reads a trace point: two free-form numbers, frequency then virtual height;
// the height may stand on a following line, blank lines are skipped and
// further items on the height's line ignored.
//
//   point           out  MHz and km; unchanged unless ok
//   frequency_line  out  number of the line of the frequency (or of the first
//                        item), 0 when none was met
//
// Returns ok; unreadable when an item is not a number, which ends a layer's
// trace (the line holding it is consumed, so the next read starts after it);
// end_of_input when the file ends first.
ValueRead read_trace_point(TraceFileReader& reader, TracePoint& point, int& frequency_line);

// The report of a line for a message: "Line N of the trace data file: TEXT".
std::string describe_trace_file_line(const TraceFileLine& line);

}  // namespace tracekit
