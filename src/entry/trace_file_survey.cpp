// The structure check of an existing trace data file, block by block.
#include "entry/trace_file_survey.hpp"

#include <cctype>
#include <string_view>
#include <utility>
#include <vector>

#include "checks/calendar.hpp"
#include "entry/station_rules.hpp"
#include "formats/trace_file.hpp"

namespace tracekit {

namespace {

constexpr const char* no_station_constants_reason =
    " NOTE: The file holds no station constants, so it cannot be continued.";
constexpr std::size_t zero_byte_scan_block = 65536;  // bytes read at a time

// How the reading of a layer, or of an ionogram block, ended. A block is
// complete_unended when its F2 end line is the file's last line and has no
// line ending: as an editor that adds none saves it.
enum class BlockEnd { complete, complete_unended, incomplete, end_marker, unreadable };

// The record saying that line `line_number` stops a file from being continued.
std::string unreadable_line_reason(int line_number) {
    return " NOTE: Line " + std::to_string(line_number) +
           " cannot be read as a trace data file, so it cannot be continued.";
}

// A survey of a file whose station line `line_number` was read but holds a
// value the station setup refuses, with the record saying what it is.
//
//   refused_value  what is wrong, as "the sunspot number 260.000 lies ..."
TraceFileSurvey refused_station_value(int line_number, std::string refused_value) {
    TraceFileSurvey survey;
    survey.line_number = line_number;
    survey.reason =
        " NOTE: The file cannot be continued: on line " + std::to_string(line_number) + " " + refused_value + ".";
    survey.refused_value = std::move(refused_value);
    return survey;
}

// A survey of a file that cannot be continued at line `line_number` (0 for
// missing station lines), with the record saying why.
TraceFileSurvey refused(int line_number) {
    TraceFileSurvey survey;
    survey.reason = line_number == 0 ? std::string(no_station_constants_reason) : unreadable_line_reason(line_number);
    survey.line_number = line_number;
    return survey;
}

// Reads the whole file once.
//
//   size       out  its length in bytes
//   last_byte  out  its last byte, 0 for an empty file
//
// Returns the number of the first line that holds a zero byte, 0 when none
// does. Leaves the file at its beginning.
int first_line_with_zero_byte(std::istream& file, std::uint64_t& size, char& last_byte) {
    std::vector<char> block(zero_byte_scan_block);
    int line_number = 1;
    int found = 0;
    size = 0;
    last_byte = 0;
    while (found == 0 && (file.read(block.data(), static_cast<std::streamsize>(block.size())) || file.gcount() > 0)) {
        const std::size_t count = static_cast<std::size_t>(file.gcount());
        for (std::size_t k = 0; k < count && found == 0; ++k) {
            if (block[k] == '\0') found = line_number;
            if (block[k] == '\n') ++line_number;
        }
        size += count;
        if (count > 0) last_byte = block[count - 1];
    }
    file.clear();
    file.seekg(0);
    return found;
}

// True when the line the reader took last was the file's last line and had
// no line ending: a write that did not finish, unless the line ends a block.
bool unfinished_line(const TraceFileReader& reader) { return reader.in.eof(); }

// True when a last line without its line ending is a whole end line: END
// in any case with blanks around it, and perhaps the carriage return of a line
// ending cut before its line feed. As an editor saves a file without a
// final line ending; anything else there (E, EN) is a write that stopped.
bool whole_end_line(std::string_view line) {
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    const std::size_t first = line.find_first_not_of(" \t");
    if (first == std::string_view::npos) return false;
    const std::size_t last = line.find_last_not_of(" \t");
    const std::string_view word = line.substr(first, last - first + 1);
    if (word.size() != 3) return false;
    for (std::size_t k = 0; k < word.size(); ++k) {
        if (std::toupper(static_cast<unsigned char>(word[k])) != "END"[k]) return false;
    }
    return true;
}

// The reader's position, in bytes from the start of the file; -1 when unknown.
std::int64_t byte_position(TraceFileReader& reader) {
    return static_cast<std::int64_t>(static_cast<std::streamoff>(reader.in.tellg()));
}

// Reads one layer's lines: its critical frequency, its points and its end line.
//
//   trace  out  the critical frequency and the points read, as far as they go
BlockEnd read_layer_lines(TraceFileReader& reader, LayerTrace& trace) {
    float critical_frequency = 0.0f;
    int value_line = 0;
    const ValueRead status = read_critical_frequency(reader, critical_frequency, value_line);
    if (status == ValueRead::end_of_input || unfinished_line(reader)) return BlockEnd::incomplete;
    if (status == ValueRead::unreadable) return BlockEnd::unreadable;
    trace.critical_frequency = critical_frequency;
    for (;;) {
        TracePoint point;
        int frequency_line = 0;
        const ValueRead point_status = read_trace_point(reader, point, frequency_line);
        if (point_status == ValueRead::end_of_input) return BlockEnd::incomplete;
        // Anything but a point is the layer's end line, with its line ending
        // or without (the conversion reads it as the end line either way).
        if (point_status == ValueRead::unreadable) {
            if (!unfinished_line(reader)) return BlockEnd::complete;
            return whole_end_line(reader.line) ? BlockEnd::complete_unended : BlockEnd::incomplete;
        }
        if (unfinished_line(reader)) return BlockEnd::incomplete;
        const std::size_t count = static_cast<std::size_t>(trace.point_count);
        if (count < trace.points.size()) {
            trace.points[count] = point;
        } else {
            trace.points.push_back(point);
        }
        ++trace.point_count;
    }
}

// True when a time line read as `time` ends the data for the conversion: a
// blank or all-zero line, or any other of year 0 whose date fails.
bool is_end_marker(const ObservationTime& time) {
    return time.year == 0 && check_observation_date(time.year, time.month, time.day).check != DateCheck::valid;
}

// Reads the lines after an end marker. Returns true when every one of them
// is an end marker too, so that removing them loses nothing.
bool only_end_markers_follow(TraceFileReader& reader) {
    for (;;) {
        ObservationTime time;
        const ValueRead status = read_time_line(reader, time);
        if (status == ValueRead::end_of_input) return true;
        if (status == ValueRead::unreadable || !is_end_marker(time)) return false;
    }
}

// Reads one ionogram block from its time line on. A time line must hold a
// valid date: a blank or all-zero line ends the data for the conversion, so
// nothing appended after it would ever be converted. Such a line with
// nothing but end markers after it is the file's end marker; with anything
// else after it the block is unreadable at that line.
//
//   values      out  the block's time and layers as written, as far as they go
//   time_known  out  the time line is whole and valid
BlockEnd read_ionogram_block(TraceFileReader& reader, IonogramRecord& values, bool& time_known) {
    time_known = false;
    ObservationTime& time = values.time;
    const ValueRead status = read_time_line(reader, time);
    if (status == ValueRead::ok && is_end_marker(time)) {
        const int marker_line = reader.line_number;
        if (unfinished_line(reader) || only_end_markers_follow(reader)) return BlockEnd::end_marker;
        reader.line_number = marker_line;
        return BlockEnd::unreadable;
    }
    if (status == ValueRead::end_of_input || unfinished_line(reader)) return BlockEnd::incomplete;
    if (status == ValueRead::unreadable) return BlockEnd::unreadable;
    if (check_observation_date(time.year, time.month, time.day).check != DateCheck::valid) return BlockEnd::unreadable;
    time_known = true;
    for (const Layer layer : layers_upward) {
        const BlockEnd end = read_layer_lines(reader, layer_trace(values, layer));
        // An E or F1 end line without a line ending is the file's last line:
        // the block stops short there.
        if (end == BlockEnd::complete_unended && layer != Layer::f2) return BlockEnd::incomplete;
        if (end != BlockEnd::complete && end != BlockEnd::complete_unended) return end;
        if (layer == Layer::f2) return end;
    }
    return BlockEnd::complete;
}

// The survey once the zero-byte scan has passed.
TraceFileSurvey survey_lines(TraceFileReader& reader, std::uint64_t file_size, char last_byte,
                             const SurveyedBlockObserver& on_block) {
    TraceFileSurvey survey;
    ContinuationPoint& point = survey.point;
    point.file_size = file_size;
    if (!read_station_name_line(reader, point.station.station_name) || unfinished_line(reader)) {
        return refused(0);
    }
    // A name the station setup refuses would never convert: said as such.
    if (refuse_station_name(point.station.station_name)) {
        return refused_station_value(reader.line_number,
                                     "the station name holds a carriage return, which a PRX record cannot hold");
    }
    const ValueRead constants_status = read_station_constants_line(reader, point.station);
    if (constants_status == ValueRead::end_of_input || unfinished_line(reader)) {
        return refused(0);
    }
    if (constants_status == ValueRead::unreadable) return refused(reader.line_number);
    // Read, but outside the station setup's ranges: said as such, so that a
    // readable file is not taken for a damaged one.
    if (std::string refused_value = describe_refused_station_constants(point.station); !refused_value.empty()) {
        return refused_station_value(reader.line_number, std::move(refused_value));
    }
    std::int64_t position = byte_position(reader);
    if (position < 0) return refused(reader.line_number + 1);
    point.complete_end = static_cast<std::uint64_t>(position);
    survey.continuable = true;

    // Complete blocks, up to the end of the file, an incomplete last block or
    // the end markers.
    for (;;) {
        if (point.complete_end == file_size) return survey;
        SurveyedBlock block;
        block.start = point.complete_end;
        const BlockEnd end = read_ionogram_block(reader, block.values, block.time_known);
        if (end == BlockEnd::unreadable) return refused(reader.line_number);
        if (end == BlockEnd::end_marker) {
            point.end_marker = true;
            return survey;
        }
        if (end == BlockEnd::incomplete) {
            point.incomplete_time_known = block.time_known;
            point.incomplete_time = block.values.time;
            block.end = file_size;
            if (on_block) on_block(block);
            return survey;
        }
        // The reader has no position once it met the file's end.
        position = end == BlockEnd::complete_unended ? static_cast<std::int64_t>(file_size) : byte_position(reader);
        if (position < 0) return refused(reader.line_number + 1);
        point.last_line_unended = end == BlockEnd::complete_unended;
        point.last_line_ends_in_cr = point.last_line_unended && last_byte == '\r';
        ++point.complete_ionograms;
        point.last_complete_time = block.values.time;
        point.complete_end = static_cast<std::uint64_t>(position);
        block.end = point.complete_end;
        block.complete = true;
        if (on_block) on_block(block);
    }
}

}  // namespace

TraceFileSurvey survey_trace_file(std::istream& file, const SurveyedBlockObserver& on_block) {
    std::uint64_t file_size = 0;
    char last_byte = 0;
    const int zero_byte_line = first_line_with_zero_byte(file, file_size, last_byte);
    if (zero_byte_line != 0) return refused(zero_byte_line);
    TraceFileReader reader{file};
    try {
        return survey_lines(reader, file_size, last_byte, on_block);
    } catch (const TraceFileReadError&) {
        return refused(reader.line_number + 1);
    }
}

}  // namespace tracekit
