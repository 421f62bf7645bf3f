// The trace data file: writers of each line and the reader of its fields and values.
#include "formats/trace_file.hpp"

#include "formats/number_layout.hpp"
#include "formats/text_lines.hpp"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <string_view>

namespace tracekit {

namespace {

constexpr int real_field_count = 5;
constexpr int integer_field_width = 5;
constexpr int integer_field_count = 6;
constexpr std::size_t implied_decimals = 3;

// Puts a line just written into the file at once. Throws TraceFileWriteError
// when the stream is in a failed state afterwards.
void flush_written_line(std::ostream& out) {
    out.flush();
    if (!out) throw TraceFileWriteError("cannot write to the trace data file", "", write_failure_reason());
}

// Ends a line with CR LF and flushes it, so that what was entered survives a
// later failure of the run.
//
//   out   the trace data file
//   text  the line without its ending
//
// Throws TraceFileWriteError when the stream is in a failed state afterwards.
void write_line(std::ostream& out, const std::string& text) {
    out << text << "\r\n";
    flush_written_line(out);
}

// Characters a reader that reads ahead takes from the stream at most at a time.
constexpr std::size_t ahead_length = 64 * 1024;

// Makes reader.ahead_room hold at least `needed` characters, keeping those of
// reader.ahead. The room at least doubles when it grows, and is never
// cleared: only the characters the stream gives are ever looked at.
void make_ahead_room(TraceFileReader& reader, std::size_t needed) {
    if (needed <= reader.ahead_room_size) return;
    const std::size_t size = std::max(needed, 2 * reader.ahead_room_size);
    std::unique_ptr<char[]> room = std::make_unique_for_overwrite<char[]>(size);
    if (!reader.ahead.empty()) std::memcpy(room.get(), reader.ahead.data(), reader.ahead.size());
    reader.ahead = std::string_view(room.get(), reader.ahead.size());
    reader.ahead_room = std::move(room);
    reader.ahead_room_size = size;
}

// Adds to reader.ahead what the stream has at hand, at least one character
// unless the stream is at its end (then sets ahead_at_end). A stream buffer
// that fails marks the stream bad, as its own extractors do. Moves the line
// being taken to the front of the room once what was taken before it is as
// long as the rest, so that every character is moved a bounded number of
// times.
void read_more_ahead(TraceFileReader& reader) {
    if (!reader.in.good()) {
        reader.ahead_at_end = true;
        return;
    }
    std::size_t kept = reader.ahead.size();
    if (reader.ahead_next > 0 && reader.ahead_next >= kept - reader.ahead_next) {
        kept -= reader.ahead_next;
        std::memmove(reader.ahead_room.get(), reader.ahead.data() + reader.ahead_next, kept);
        reader.ahead = std::string_view(reader.ahead_room.get(), kept);
        reader.ahead_next = 0;
    }
    std::streamsize taken = 0;
    try {
        std::streambuf& source = *reader.in.rdbuf();
        // sgetc fills the stream's buffer once, so nothing waits for more
        // than the stream has; what it holds is then taken at once.
        if (!std::streambuf::traits_type::eq_int_type(source.sgetc(), std::streambuf::traits_type::eof())) {
            const std::streamsize at_hand =
                std::min<std::streamsize>(std::max<std::streamsize>(source.in_avail(), 1), ahead_length);
            make_ahead_room(reader, kept + static_cast<std::size_t>(at_hand));
            taken = source.sgetn(reader.ahead_room.get() + kept, at_hand);
        }
    } catch (...) {
        reader.ahead_at_end = true;
        reader.in.setstate(std::ios::badbit);  // throws when the stream's mask asks for it
        return;
    }
    reader.ahead = std::string_view(reader.ahead_room.get(), kept + static_cast<std::size_t>(taken));
    if (taken == 0) reader.ahead_at_end = true;
}

// read_text_line for a reader that reads ahead: the same lines, endings and
// bound, taken from reader.ahead into reader.line, a view of the room.
LineRead take_line_ahead(TraceFileReader& reader) {
    std::size_t scanned = 0;  // characters of the line looked at, no LF among them
    std::size_t end = 0;
    bool ended_by_lf = false;
    for (;;) {
        const std::string_view ahead = reader.ahead;
        const std::size_t from = reader.ahead_next + scanned;
        const void* lf = from < ahead.size() ? std::memchr(ahead.data() + from, '\n', ahead.size() - from) : nullptr;
        if (lf != nullptr) {
            end = static_cast<std::size_t>(static_cast<const char*>(lf) - ahead.data());
            ended_by_lf = true;
            break;
        }
        scanned = ahead.size() - reader.ahead_next;
        // Without a LF: the last line, or one longer than the bound whatever follows.
        if (reader.ahead_at_end || scanned > longest_line_length + 1) {
            if (scanned == 0) return LineRead::end_of_input;
            end = ahead.size();
            break;
        }
        read_more_ahead(reader);
        // A failed stream gives no line, not even the start of one.
        if (reader.in.bad()) return LineRead::end_of_input;
    }
    if (end - reader.ahead_next > longest_line_length + 1) {
        // Longer than the bound whatever follows; no more of it is held.
        reader.line = reader.ahead.substr(reader.ahead_next, longest_line_length + 1);
        return LineRead::too_long;
    }
    std::string_view line = reader.ahead.substr(reader.ahead_next, end - reader.ahead_next);
    reader.ahead_next = ended_by_lf ? end + 1 : end;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    reader.line = line;
    return line.size() > longest_line_length ? LineRead::too_long : LineRead::ok;
}

// take_line for every line that take_line_at_hand does not take.
[[gnu::noinline]] bool take_line_slowly(TraceFileReader& reader) {
    LineRead read = LineRead::ok;
    if (reader.read_ahead) {
        read = take_line_ahead(reader);
    } else {
        read = read_text_line(reader.in, reader.line_text);
        reader.line = reader.line_text;
    }
    if (read == LineRead::too_long) {
        throw TraceFileReadError(too_long_line_report(reader.line_number + 1, "the trace data file"));
    }
    if (read == LineRead::end_of_input) {
        // What the line viewed may have been moved by the read.
        reader.line = std::string_view();
        if (reader.in.bad()) {
            throw TraceFileReadError("cannot read line " + std::to_string(reader.line_number + 1) +
                                     " of the trace data file");
        }
        return false;
    }
    ++reader.line_number;
    return true;
}

// Takes the next line when a reader that reads ahead holds it whole, LF
// included, as take_line_ahead takes it; the commonest case, kept small.
//
// Returns false, the reader unchanged, when it holds no such line.
bool take_line_at_hand(TraceFileReader& reader) {
    const std::size_t next = reader.ahead_next;
    if (!reader.read_ahead || next >= reader.ahead.size()) return false;
    const char* const start = reader.ahead.data() + next;
    const void* const lf = std::memchr(start, '\n', reader.ahead.size() - next);
    if (lf == nullptr) return false;
    std::size_t length = static_cast<std::size_t>(static_cast<const char*>(lf) - start);
    reader.ahead_next = next + length + 1;
    if (length > 0 && start[length - 1] == '\r') --length;
    if (length > longest_line_length) {
        reader.ahead_next = next;
        return false;
    }
    reader.line = std::string_view(start, length);
    ++reader.line_number;
    return true;
}

// Takes the next line of the file into reader.line and counts it.
//
// Returns false at the end of the file. Throws TraceFileReadError when the
// stream itself fails, so that a broken file never passes for a short one,
// and when the line is longer than any reader takes.
inline bool take_line(TraceFileReader& reader) { return take_line_at_hand(reader) || take_line_slowly(reader); }

// The widest fixed field, characters.
constexpr int widest_field = real_field_width;

// Columns [first, first + width) of line, as far as the line reaches, without
// their blanks, written into `kept` (width characters at least).
std::string_view field_without_blanks(std::string_view line, int first, int width, char* kept) {
    const std::size_t start = static_cast<std::size_t>(first);
    std::size_t length = 0;
    if (start >= line.size()) return std::string_view(kept, length);
    for (const char c : line.substr(start, static_cast<std::size_t>(width))) {
        if (c != ' ') kept[length++] = c;
    }
    return std::string_view(kept, length);
}

// Makes the reader's value line the line it took last.
void hold_value_line(TraceFileReader& reader) { reader.value_line = TraceFileLineView{reader.line_number, reader.line}; }

// Keeps the text of the reader's value line in the reader itself, where the
// next line taken leaves it.
void keep_value_line(TraceFileReader& reader) {
    if (reader.value_line.text.data() == reader.value_line_text.data()) return;
    reader.value_line_text.assign(reader.value_line.text);
    reader.value_line.text = reader.value_line_text;
}

bool all_digits(const std::string& text) {
    for (const char c : text) {
        if (c < '0' || c > '9') return false;
    }
    return !text.empty();
}

// Reads one fixed real field, its blanks already dropped.
//
// Returns the value (0 for an empty field), or nothing when the field is not
// a number. A value without a decimal point gets one before its last three
// mantissa digits; the decimal is then rounded once, to the nearest float.
std::optional<float> read_real_field(std::string text) {
    if (text.empty()) return 0.0f;
    if (text.find('.') != std::string::npos) return parse_real_item(text);
    const std::size_t exponent_start = text.find_first_of("EeDd");
    const std::string exponent = exponent_start == std::string::npos ? std::string() : text.substr(exponent_start);
    std::string mantissa = text.substr(0, exponent_start);
    std::string sign;
    if (!mantissa.empty() && (mantissa[0] == '+' || mantissa[0] == '-')) {
        sign = mantissa.substr(0, 1);
        mantissa.erase(0, 1);
    }
    if (!all_digits(mantissa)) return std::nullopt;
    if (mantissa.size() <= implied_decimals) mantissa.insert(0, implied_decimals + 1 - mantissa.size(), '0');
    mantissa.insert(mantissa.size() - implied_decimals, ".");
    return parse_real_item(sign + mantissa + exponent);
}

// Reads one fixed integer field in one pass: columns [first, first + width)
// of line, as far as the line reaches, without their blanks, are 0 when
// nothing is left, else a signed 16-bit integer (an optional sign and digits,
// as parse_integer_item reads them), or nothing.
std::optional<std::int16_t> read_integer_field(std::string_view line, int first, int width) {
    constexpr long most_magnitude = 32768;
    const std::size_t start = static_cast<std::size_t>(first);
    if (start >= line.size()) return std::int16_t{0};
    bool any = false;
    bool negative = false;
    int digits = 0;
    long magnitude = 0;
    for (const char c : line.substr(start, static_cast<std::size_t>(width))) {
        if (c == ' ') continue;
        const bool sign = !any && (c == '+' || c == '-');
        any = true;
        if (sign) {
            negative = c == '-';
            continue;
        }
        if (c < '0' || c > '9') return std::nullopt;
        magnitude = magnitude * 10 + (c - '0');
        ++digits;
        if (magnitude > most_magnitude) return std::nullopt;
    }
    if (!any) return std::int16_t{0};
    if (digits == 0) return std::nullopt;
    const long value = negative ? -magnitude : magnitude;
    if (value > most_magnitude - 1) return std::nullopt;
    return static_cast<std::int16_t>(value);
}

// The end of the line that goes on from `at`, when the reader holds its LF.
//
//   at    a character of reader.ahead past the line's start
//   next  out  where the next line starts
//
// Returns the line's end (before its CR LF or LF), or nullptr when the
// reader does not hold it.
const char* end_of_line_after(const TraceFileReader& reader, const char* at, const char*& next) {
    const char* const limit = reader.ahead.data() + reader.ahead.size();
    const char* const lf = static_cast<const char*>(std::memchr(at, '\n', static_cast<std::size_t>(limit - at)));
    if (lf == nullptr) return nullptr;
    next = lf + 1;
    return lf > at && lf[-1] == '\r' ? lf - 1 : lf;
}

// The end of the line whose characters reach `at`, when the reader holds it:
// `at` itself at a line ending, or the line ending after the separator at
// `at` (further items on the line are not looked at).
//
//   at    a character of reader.ahead past the line's start
//   next  out  where the next line starts
//
// Returns the line's end (before its CR LF or LF), or nullptr when the
// reader does not hold the line's end, or when the character at `at` is
// neither a line ending nor a separator.
const char* end_of_line_at_hand(const TraceFileReader& reader, const char* at, const char*& next) {
    const char* const limit = reader.ahead.data() + reader.ahead.size();
    if (at == limit) return nullptr;
    if (*at == '\n') {
        next = at + 1;
        return at;
    }
    if (*at == '\r') {
        if (at + 1 == limit || at[1] != '\n') return nullptr;
        next = at + 2;
        return at;
    }
    if (!is_item_separator(*at)) return nullptr;
    return end_of_line_after(reader, at, next);
}

// True when an item that starts with c cannot be read as a number, whatever
// follows: c is no line ending, no separator and begins no real (such as the
// E of an end marker).
bool begins_unreadable_item(char c) {
    return c != '\r' && c != '\n' && !is_item_separator(c) && !can_begin_real_item(c);
}

// Takes the line of reader.ahead from start to end (without its line ending),
// the next line starting at next, and makes it the value line.
//
// Returns false, the reader unchanged, when the line is longer than any
// reader takes.
bool take_value_line_at_hand(TraceFileReader& reader, const char* start, const char* end, const char* next) {
    if (static_cast<std::size_t>(end - start) > longest_line_length) return false;
    reader.line = std::string_view(start, static_cast<std::size_t>(end - start));
    reader.ahead_next = static_cast<std::size_t>(next - reader.ahead.data());
    ++reader.line_number;
    hold_value_line(reader);
    return true;
}

// The commonest line read in one pass, its line ending found where its last
// value ends: a line at hand whose first count items are short decimals.
// Takes the line and makes it the value line, as read_free_form_values does.
//
// Returns false, the reader unchanged, for any other line.
bool read_values_at_hand(TraceFileReader& reader, int count, float* values) {
    if (!reader.read_ahead) return false;
    const char* const start = reader.ahead.data() + reader.ahead_next;
    const char* const stop = take_short_decimals(start, reader.ahead.data() + reader.ahead.size(), count, values);
    if (stop == nullptr) return false;
    const char* next = nullptr;
    const char* const end = end_of_line_at_hand(reader, stop, next);
    return end != nullptr && take_value_line_at_hand(reader, start, end, next);
}

// The line that ends a trace, read in one pass: a line at hand whose first
// item begins with a character no number begins with (such as the E of an
// end marker), so that the read of its values is unreadable. Takes the line
// and makes it the value line, as read_free_form_values does.
//
// Returns false, the reader unchanged, for any other line.
bool read_unreadable_at_hand(TraceFileReader& reader) {
    if (!reader.read_ahead) return false;
    const char* const start = reader.ahead.data() + reader.ahead_next;
    const char* const limit = reader.ahead.data() + reader.ahead.size();
    const char* first = start;
    while (first != limit && is_item_separator(*first)) ++first;
    if (first == limit || !begins_unreadable_item(*first)) return false;
    const char* next = nullptr;
    const char* const end = end_of_line_after(reader, first, next);
    return end != nullptr && take_value_line_at_hand(reader, start, end, next);
}

// read_free_form_values for every line that read_values_at_hand does not
// take. Kept out of line, so that the common path stays small.
[[gnu::noinline]] ValueRead read_free_form_values_slowly(TraceFileReader& reader, int count, float* values) {
    if (read_unreadable_at_hand(reader)) return ValueRead::unreadable;
    reader.value_line = TraceFileLineView{};
    // The commonest line first: one at hand that holds every value, or an
    // item that cannot be read. Any other (a blank line, values over several
    // lines) is read again from its first item by read_free_form, as every
    // line is when none is at hand.
    bool line_at_hand = take_line_at_hand(reader);
    if (line_at_hand) {
        std::size_t position = 0;
        for (int k = 0; k < count; ++k) {
            const ItemTake taken = take_real_item(reader.line, position, values[k]);
            if (taken == ItemTake::none) break;
            if (k == 0) hold_value_line(reader);
            if (taken == ItemTake::unreadable) return ValueRead::unreadable;
            if (k + 1 == count) return ValueRead::ok;
        }
    }
    const auto next_line = [&reader, &line_at_hand](std::string_view& text) {
        if (line_at_hand) {
            line_at_hand = false;
            text = reader.line;
            return true;
        }
        // The line of the first value outlives the lines taken after it.
        if (reader.value_line.number != 0) keep_value_line(reader);
        if (!take_line(reader)) return false;
        text = reader.line;
        return true;
    };
    const auto on_first_item = [&reader] { hold_value_line(reader); };
    return read_free_form(next_line, count, values, static_cast<int*>(nullptr), take_real_item, on_first_item);
}

// Reads count free-form reals from the following lines and records in
// reader.value_line the first line that held an item.
inline ValueRead read_free_form_values(TraceFileReader& reader, int count, float* values) {
    if (read_values_at_hand(reader, count, values)) return ValueRead::ok;
    return read_free_form_values_slowly(reader, count, values);
}

}  // namespace

void write_station_name_line(std::ostream& out, const std::string& station_name) {
    const std::string name = station_name.substr(0, station_name_length);
    const std::size_t last = name.find_last_not_of(' ');
    write_line(out, last == std::string::npos ? std::string(" ") : name.substr(0, last + 1));
}

void write_station_constants_line(std::ostream& out, const StationConstants& station) {
    const float values[real_field_count] = {station.latitude, station.longitude, station.gyrofrequency,
                                            station.dip_angle, station.sunspot_number};
    std::string text;
    for (const float value : values) text += format_fixed(value, real_field_width, real_field_decimals);
    write_line(out, text);
}

std::string format_time_line(const ObservationTime& time) {
    const std::int16_t values[integer_field_count] = {time.year, time.month, time.day,
                                                      time.hour, time.minute, time.second};
    std::string text;
    for (const std::int16_t value : values) text += format_integer(value, integer_field_width);
    return text;
}

void write_time_line(std::ostream& out, const ObservationTime& time) { write_line(out, format_time_line(time)); }

void write_critical_frequency_line(std::ostream& out, float critical_frequency) {
    write_line(out, format_fixed(critical_frequency, real_field_width, real_field_decimals));
}

void write_trace_point_line(std::ostream& out, const TracePoint& point) {
    write_line(out, format_fixed(point.frequency, real_field_width, real_field_decimals) +
                        format_fixed(point.virtual_height, real_field_width, real_field_decimals));
}

void write_end_line(std::ostream& out) { write_line(out, trace_end_marker); }

void write_line_ending(std::ostream& out, bool after_carriage_return) {
    out << (after_carriage_return ? "\n" : "\r\n");
    flush_written_line(out);
}

bool fits_real_field(float value) {
    return format_fixed(value, real_field_width, real_field_decimals).front() == ' ';
}

bool fits_integer_field(std::int16_t value) { return format_integer(value, integer_field_width).front() == ' '; }

bool read_station_name_line(TraceFileReader& reader, std::string& station_name) {
    reader.value_line = TraceFileLineView{};
    if (!take_line(reader)) return false;
    hold_value_line(reader);
    station_name.assign(reader.line.substr(0, station_name_length));
    station_name.resize(station_name_length, ' ');
    return true;
}

ValueRead read_station_constants_line(TraceFileReader& reader, StationConstants& station) {
    reader.value_line = TraceFileLineView{};
    if (!take_line(reader)) return ValueRead::end_of_input;
    hold_value_line(reader);
    float values[real_field_count] = {};
    for (int k = 0; k < real_field_count; ++k) {
        char kept[widest_field];
        const std::optional<float> value = read_real_field(
            std::string(field_without_blanks(reader.line, k * real_field_width, real_field_width, kept)));
        if (!value) return ValueRead::unreadable;
        values[k] = *value;
    }
    station.latitude = values[0];
    station.longitude = values[1];
    station.gyrofrequency = values[2];
    station.dip_angle = values[3];
    station.sunspot_number = values[4];
    return ValueRead::ok;
}

ValueRead read_time_line(TraceFileReader& reader, ObservationTime& time) {
    reader.value_line = TraceFileLineView{};
    if (!take_line(reader)) return ValueRead::end_of_input;
    hold_value_line(reader);
    std::int16_t values[integer_field_count] = {};
    for (int k = 0; k < integer_field_count; ++k) {
        const std::optional<std::int16_t> value =
            read_integer_field(reader.line, k * integer_field_width, integer_field_width);
        if (!value) return ValueRead::unreadable;
        values[k] = *value;
    }
    time = ObservationTime{values[0], values[1], values[2], values[3], values[4], values[5]};
    return ValueRead::ok;
}

ValueRead read_critical_frequency(TraceFileReader& reader, float& value, int& value_line) {
    float read_value = 0.0f;
    const ValueRead status = read_free_form_values(reader, 1, &read_value);
    value_line = reader.value_line.number;
    if (status == ValueRead::ok) value = read_value;
    return status;
}

ValueRead read_trace_point(TraceFileReader& reader, TracePoint& point, int& frequency_line) {
    float values[2] = {};
    const ValueRead status = read_free_form_values(reader, 2, values);
    frequency_line = reader.value_line.number;
    if (status == ValueRead::ok) point = TracePoint{values[0], values[1]};
    return status;
}

std::string describe_trace_file_line(const TraceFileLine& line) {
    return "Line " + std::to_string(line.number) + " of the trace data file: " + line.text;
}

}  // namespace tracekit
