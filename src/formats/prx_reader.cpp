// The PRX reader: bounded lines, fields in their layouts, records and their problems.
#include "formats/prx_reader.hpp"

#include <limits>
#include <optional>
#include <string_view>

#include "formats/free_form.hpp"
#include "formats/prx_groups.hpp"
#include "formats/text_lines.hpp"

namespace tracekit {

namespace {

constexpr std::size_t first_unnamed_entry = prx_data_group_count + 1;  // entries 43 to 80 name no group

// ---------------------------------------------------------------- lines

// Takes the next line from the stream itself.
//
// Returns false at the end of the file. Keeps at most prx_kept_line_length + 1
// characters of a line and skips the rest up to its line feed, counting it.
// Throws PrxReadError when the stream fails, PrxLineTooLongError once the line
// is longer than longest_line_length.
bool read_line(PrxReader& reader, PrxLine& line) {
    std::istream& in = reader.in;
    const auto check_stream = [&reader]() {
        if (reader.in.bad()) {
            throw PrxReadError("cannot read line " + std::to_string(reader.line_number + 1) + " of the PRX file");
        }
    };
    if (in.peek() == std::char_traits<char>::eof()) {
        check_stream();
        return false;
    }
    char buffer[prx_kept_line_length + 2];
    constexpr std::streamsize size = static_cast<std::streamsize>(sizeof buffer);
    in.getline(buffer, size);
    check_stream();
    // getline counts the line feed it takes; a full buffer takes none.
    const auto full = [&in]() { return in.fail() && !in.eof() && in.gcount() == size - 1; };
    const auto ended = [&in]() { return !in.fail() && !in.eof(); };
    std::streamsize kept = in.gcount() - (ended() ? 1 : 0);
    line.number = ++reader.line_number;
    line.text.assign(buffer, static_cast<std::size_t>(kept));
    line.length = kept;
    char last = kept > 0 ? buffer[kept - 1] : '\0';
    const auto too_long = [&reader, &line]() {
        return PrxLineTooLongError(too_long_line_report(line.number, reader.file_name), reader.file_name,
                                   "line " + std::to_string(line.number) + " is longer than the limit");
    };
    // One character more than the limit may still be the CR of the line's end.
    constexpr std::int64_t longest_with_cr = static_cast<std::int64_t>(longest_line_length) + 1;
    while (full()) {
        if (line.length > longest_with_cr) throw too_long();
        in.clear(in.rdstate() & ~std::ios::failbit);
        in.getline(buffer, size);
        check_stream();
        const std::streamsize more = in.gcount() - (ended() ? 1 : 0);
        if (more > 0) last = buffer[more - 1];
        line.length += more;
    }
    in.clear(in.rdstate() & ~std::ios::failbit);
    if (last == '\r') {
        if (line.length == static_cast<std::int64_t>(line.text.size())) line.text.pop_back();
        --line.length;
    }
    if (line.length > static_cast<std::int64_t>(longest_line_length)) throw too_long();
    return true;
}

// Makes sure that at least `count` lines (1 or 2) are read ahead; false when
// the file ends first.
bool look_ahead(PrxReader& reader, std::size_t count) {
    while (reader.pending.size() < count) {
        PrxLine line;
        if (!read_line(reader, line)) return false;
        reader.pending.push_back(std::move(line));
    }
    return true;
}

// Takes the next line; false at the end of the file.
bool take_line(PrxReader& reader, PrxLine& line) {
    if (!look_ahead(reader, 1)) return false;
    line = std::move(reader.pending.front());
    reader.pending.pop_front();
    return true;
}

// ---------------------------------------------------------------- fields

// Text for a message: printable ASCII as it stands, every other byte as \xHH,
// between double quotes.
std::string quoted(std::string_view text) {
    static const char hex[] = "0123456789ABCDEF";
    std::string result = "\"";
    for (const char c : text) {
        const unsigned char byte = static_cast<unsigned char>(c);
        if (byte >= 0x20 && byte < 0x7F) {
            result += c;
        } else {
            result += "\\x";
            result += hex[byte >> 4];
            result += hex[byte & 0xF];
        }
    }
    return result + "\"";
}

bool all_blank(std::string_view text) { return text.find_first_not_of(' ') == std::string_view::npos; }

// What is wrong with a line or a field of it, or none.
using LineProblem = std::optional<std::string>;

// One field read: its value, or what is wrong with it.
struct FieldValue {
    float real = 0.0f;
    std::int32_t integer = 0;
    LineProblem problem;  // none when the field was read
};

std::string layout_name(const PrxGroupLayout& layout) {
    switch (layout.kind) {
    case PrxFieldKind::fixed:
        return "F" + std::to_string(layout.width) + "." + std::to_string(layout.decimals);
    case PrxFieldKind::exponent: return "E9.4E1";
    case PrxFieldKind::integer: return "I" + std::to_string(layout.width);
    case PrxFieldKind::hex: return "Z1";
    case PrxFieldKind::text: break;
    }
    return "A120";
}

// Reads one field of a number layout.
FieldValue read_field(std::string_view field, const PrxGroupLayout& layout) {
    FieldValue result;
    if (all_blank(field)) {
        result.problem = "is blank";
        return result;
    }
    if (field.find_first_not_of('*') == std::string_view::npos) {
        result.problem = "is " + quoted(field) + ", a value too wide for its field when it was written";
        return result;
    }
    const std::string_view value = field.substr(field.find_first_not_of(' '));
    const std::string unreadable = quoted(field) + " cannot be read as " + layout_name(layout);
    switch (layout.kind) {
    case PrxFieldKind::fixed:
    case PrxFieldKind::exponent: {
        // A fixed field holds its number without an exponent, as the writer puts it.
        const bool exponent_in_fixed =
            layout.kind == PrxFieldKind::fixed && value.find_first_of("EeDd") != std::string_view::npos;
        const std::optional<float> real = parse_real_item(value);
        if (!real || exponent_in_fixed) {
            result.problem = unreadable;
        } else if (value.find('.') == std::string_view::npos) {
            result.problem = quoted(field) + " has no decimal point";
        } else {
            result.real = *real;
        }
        return result;
    }
    case PrxFieldKind::integer: {
        const std::optional<std::int16_t> integer = parse_integer_item(value);
        if (!integer) {
            result.problem = unreadable;
        } else {
            result.integer = *integer;
        }
        return result;
    }
    case PrxFieldKind::hex: {
        const char c = value.front();
        if (c >= '0' && c <= '9') {
            result.integer = c - '0';
        } else if (c >= 'A' && c <= 'F') {
            result.integer = c - 'A' + 10;
        } else if (c >= 'a' && c <= 'f') {
            result.integer = c - 'a' + 10;
        } else {
            result.problem = quoted(field) + " is not a hexadecimal digit";
        }
        return result;
    }
    case PrxFieldKind::text: break;
    }
    return result;
}

// "line 2 of 3", or "the line" when the group has one.
std::string line_of(std::int32_t index, std::int32_t lines) {
    if (lines == 1) return "the line";
    return "line " + std::to_string(index) + " of " + std::to_string(lines);
}

// "is 1500 characters long" or "has 45 characters" or "is empty".
std::string line_length_text(const PrxLine& line) {
    if (line.length > static_cast<std::int64_t>(prx_kept_line_length)) {
        return " is " + std::to_string(line.length) + " characters long";
    }
    return line.text.empty() ? " is empty" : " has " + std::to_string(line.text.size()) + " characters";
}

// What is wrong with the text after the first `columns` characters of a line:
// none when it is all blank.
LineProblem text_after_fields(const PrxLine& line, std::size_t columns, const std::string& which,
                              const std::string& fields) {
    const std::size_t first = line.text.find_first_not_of(' ', columns);
    if (first == std::string::npos) return std::nullopt;
    return which + " has text after its " + fields + ", from column " + std::to_string(first + 1) + ": " +
           quoted(std::string_view(line.text).substr(first, 20));
}

// Reads `count` fields of a number layout from one line.
//
//   line     the line
//   layout   the fields' layout
//   first    index (from 0) of the line's first field among its group's
//   count    fields on this line
//   values   where values go; fields beyond the spans are read and dropped
//   which    "line 2 of 3", for the message
//   noun     what a field holds, for the message: "value" or "count"
//   read     when given, set for each value stored (as far as it reaches)
//
// Stores every field that can be read, also after one that cannot, and
// returns the line's first problem, or none.
LineProblem read_number_line(const PrxLine& line, const PrxGroupLayout& layout, std::int32_t first, int count,
                             const PrxGroupValues& values, const std::string& which, const std::string& noun,
                             std::vector<bool>* read = nullptr) {
    const std::size_t width = static_cast<std::size_t>(layout.width);
    const std::size_t columns = width * static_cast<std::size_t>(count);
    const std::string fields = std::to_string(count) + " " + noun + (count == 1 ? "" : "s");
    if (line.length > static_cast<std::int64_t>(prx_kept_line_length) || line.text.size() < columns) {
        return which + line_length_text(line) + ", where its " + fields + " take " + std::to_string(columns);
    }
    LineProblem problem;
    for (int k = 0; k < count; ++k) {
        const std::size_t start = width * static_cast<std::size_t>(k);
        const FieldValue value = read_field(std::string_view(line.text).substr(start, width), layout);
        const std::size_t index = static_cast<std::size_t>(first + k);
        if (value.problem) {
            if (problem) continue;
            const std::string columns_text = width == 1 ? "column " + std::to_string(start + 1)
                                                        : "columns " + std::to_string(start + 1) + "-" +
                                                              std::to_string(start + width);
            problem = which + ", " + noun + " " + std::to_string(index + 1) + " (" + columns_text + ") " +
                      *value.problem;
            continue;
        }
        if (index < values.reals.size()) values.reals[index] = value.real;
        if (index < values.integers.size()) values.integers[index] = value.integer;
        if (read != nullptr && index < read->size()) (*read)[index] = true;
    }
    if (problem) return problem;
    return text_after_fields(line, columns, which, fields);
}

// Reads the station line; returns its problem, or none.
LineProblem read_station_line(const PrxLine& line, PrxRecord& record) {
    const std::string which = "the line";
    const std::string fields = std::to_string(prx_station_line_length) + " characters";
    if (line.length > static_cast<std::int64_t>(prx_kept_line_length)) {
        return which + line_length_text(line) + ", where its text takes " + fields;
    }
    const LineProblem problem = text_after_fields(line, prx_station_line_length, which, fields);
    if (problem) return problem;
    // A reader that ends its lines at a carriage return, as the archive's
    // does, would end the record's line there.
    if (const std::size_t carriage_return = line.text.find('\r'); carriage_return != std::string::npos) {
        return which + " holds a carriage return at column " + std::to_string(carriage_return + 1) +
               ", which ends the line for a reader of the archive";
    }
    record.station_line = blank_station_line();
    line.text.copy(record.station_line.data(), prx_station_line_length);
    return std::nullopt;
}

// Number of values on line `index` (from 1) of a group of `count` values.
int values_on_line(int group, std::int32_t count, std::int32_t index) {
    const std::int32_t per_line = prx_group_layout(group).per_line;
    const std::int32_t before = (index - 1) * per_line;
    return static_cast<int>(std::min(per_line, count - before));
}

// Reads line `index` of group g into record (or, with record nullptr, only
// tries it), and sets the flag in `read` (when given) of each value read.
// Returns its problem, or none.
LineProblem read_group_line(const PrxLine& line, int group, std::int32_t count, std::int32_t index,
                            PrxRecord* record, std::vector<bool>* read = nullptr) {
    const std::int32_t lines = prx_group_line_count(group, count);
    if (prx_group_layout(group).kind == PrxFieldKind::text) {
        PrxRecord scratch;
        const LineProblem problem = read_station_line(line, record != nullptr ? *record : scratch);
        if (!problem && read != nullptr && !read->empty()) read->front() = true;
        return problem;
    }
    PrxGroupValues values;
    if (record != nullptr) values = prx_group_values(*record, group);
    const std::int32_t first = (index - 1) * prx_group_layout(group).per_line;
    return read_number_line(line, prx_group_layout(group), first, values_on_line(group, count, index), values,
                            line_of(index, lines), "value", read);
}

// The number of values of group g that a record can hold at its count: the
// count within 0 and the group's capacity (one line for the station line).
std::size_t held_values(int group, std::int32_t count) {
    if (count <= 0) return 0;
    if (prx_group_layout(group).kind == PrxFieldKind::text) return 1;
    return static_cast<std::size_t>(std::min(count, prx_group_capacity(group)));
}

// Reads one count line (`index` 1 or 2) into counts. Returns its problem, or none.
LineProblem read_count_line(const PrxLine& line, int index,
                            std::array<std::int32_t, prx_group_count_entries + 1>& counts) {
    static const PrxGroupLayout count_layout{counts_per_line, PrxFieldKind::integer, count_width, 0};
    const std::span<std::int32_t> entries(counts.data() + 1, prx_group_count_entries);
    const std::string which = "line " + std::to_string(index) + " of " + std::to_string(count_line_count);
    return read_number_line(line, count_layout, (index - 1) * counts_per_line, counts_per_line,
                            PrxGroupValues{{}, entries}, which, "count");
}

// True when the two lines read as the count lines of a record: 80 counts,
// the last 38 of them 0.
bool count_lines_at(const PrxLine& first, const PrxLine& second) {
    std::array<std::int32_t, prx_group_count_entries + 1> counts{};
    if (read_count_line(first, 1, counts) || read_count_line(second, 2, counts)) return false;
    for (std::size_t g = first_unnamed_entry; g <= prx_group_count_entries; ++g) {
        if (counts[g] != 0) return false;
    }
    return true;
}

// True when the next two lines, not yet taken, read as count lines.
bool record_begins_here(PrxReader& reader) {
    return look_ahead(reader, 2) && count_lines_at(reader.pending[0], reader.pending[1]);
}

// True when count field k (from 0) of a line holds a whole number from 0 to
// `most`: blanks, then digits.
bool small_count_field(std::string_view text, std::size_t k, std::int32_t most) {
    const std::size_t first = k * static_cast<std::size_t>(count_width);
    if (text.size() < first + static_cast<std::size_t>(count_width)) return false;
    std::int32_t value = 0;
    bool digits = false;
    for (const char c : text.substr(first, static_cast<std::size_t>(count_width))) {
        if (c == ' ' && !digits) continue;
        if (c < '0' || c > '9') return false;
        value = value * 10 + (c - '0');
        digits = true;
    }
    return digits && value <= most;
}

// record_begins_here for a line at hand (reader.pending.front()) that may
// stand inside a record. The lines are read as count lines only when the
// first two fields hold counts the station groups can have, as no line
// inside a record does (heights of 5 and 1 km, say), so that the look is
// cheap and reads no line ahead of a sound record's end.
bool record_begins_at_hand(PrxReader& reader) {
    const std::string_view text = reader.pending.front().text;
    if (!small_count_field(text, 0, prx_group_capacity(prx_station_values_group)) ||
        !small_count_field(text, 1, prx_group_capacity(prx_station_line_group))) {
        return false;
    }
    return record_begins_here(reader);
}

// ---------------------------------------------------------------- records

// Adds a problem of the record at a line, with the line's text when it is at hand.
void add_problem(PrxRecordRead& result, int line, int group, std::string what, const std::string& text = {}) {
    result.problems.push_back(PrxProblem{{std::move(what), line, text, false, {}}, result.number, group});
}

// Skips the lines up to the next two that read as count lines, or to the end
// of the file, and counts them into the damaged record.
void skip_to_next_record(PrxReader& reader, PrxRecordRead& result) {
    const int first_skipped = reader.line_number - static_cast<int>(reader.pending.size()) + 1;
    int skipped = 0;
    while (!record_begins_here(reader)) {
        PrxLine line;
        if (!take_line(reader, line)) break;
        ++skipped;
        result.last_line = line.number;
    }
    if (skipped == 0) return;
    const std::string lines = skipped == 1 ? "line " + std::to_string(first_skipped)
                                           : "lines " + std::to_string(first_skipped) + " to " +
                                                 std::to_string(first_skipped + skipped - 1);
    const bool at_end = reader.pending.empty() && !look_ahead(reader, 1);
    add_problem(result, first_skipped, 0,
                lines + (skipped == 1 ? " belongs" : " belong") + " to no record" +
                    (at_end ? "; no record begins after it" : "; the next record begins at line " +
                                                                  std::to_string(result.last_line + 1)));
}

// Checks the counts just read: each within its group's capacity, the
// entries after group 42 all 0.
void check_counts(PrxRecordRead& result) {
    const std::array<std::int32_t, prx_group_count_entries + 1>& counts = result.record.group_counts;
    for (int g = 1; g <= prx_data_group_count; ++g) {
        const std::int32_t count = counts[static_cast<std::size_t>(g)];
        const int line = result.first_line + (g - 1) / counts_per_line;
        if (count < 0) {
            add_problem(result, line, g, "count " + std::to_string(count) + " is below 0");
        } else if (count > prx_group_capacity(g)) {
            add_problem(result, line, g,
                        "count " + std::to_string(count) + " is more than the " +
                            std::to_string(prx_group_capacity(g)) + (g == 2 ? " line" : " values") +
                            " the group holds");
        }
    }
    for (std::size_t g = first_unnamed_entry; g <= prx_group_count_entries; ++g) {
        if (counts[g] != 0) {
            add_problem(result, result.first_line + 1, 0,
                        "entry " + std::to_string(g) + " is " + std::to_string(counts[g]) +
                            ", but entries 43 to 80 name no group and are 0");
        }
    }
}

// The next group after g with a positive count, or 0.
int next_group(const PrxRecord& record, int group) {
    for (int g = group + 1; g <= prx_data_group_count; ++g) {
        if (record.group_counts[static_cast<std::size_t>(g)] > 0) return g;
    }
    return 0;
}

// "line 3 of 3 is missing", "lines 2 to 3 of 3 are missing".
std::string missing_lines(std::int32_t index, std::int32_t lines) {
    if (lines == 1) return "the line is missing";
    if (index == lines) return "line " + std::to_string(index) + " of " + std::to_string(lines) + " is missing";
    return "lines " + std::to_string(index) + " to " + std::to_string(lines) + " of " + std::to_string(lines) +
           " are missing";
}

enum class GroupEnd { read, next_group, next_record, end_of_file };

// Reads the lines of group g.
//
// Returns read when every line was there (readable or not); next_group when
// the line in place of line k does not read as it and reads as the first
// line of the next group, and next_record when it begins the count lines of
// a record (that line is not taken); end_of_file when the file ends inside
// the group.
GroupEnd read_group(PrxReader& reader, PrxRecordRead& result, int group) {
    PrxRecord& record = result.record;
    const std::int32_t count = record.group_counts[static_cast<std::size_t>(group)];
    const std::int32_t lines = prx_group_line_count(group, count);
    std::vector<bool>& read = result.values_read[static_cast<std::size_t>(group)];
    for (std::int32_t index = 1; index <= lines; ++index) {
        if (!look_ahead(reader, 1)) {
            add_problem(result, reader.line_number + 1, group,
                        "the file ends before " + line_of(index, lines));
            return GroupEnd::end_of_file;
        }
        // A record cut short: the next record's count lines stand where its
        // lines should be. They are looked for first, since they also read
        // as the lines of some groups (a station line, a line of heights),
        // which would take the next record into this one.
        if (record_begins_at_hand(reader)) {
            add_problem(result, reader.pending.front().number, group, missing_lines(index, lines));
            return GroupEnd::next_record;
        }
        const PrxLine& line = reader.pending.front();
        if (index == 1) result.group_lines[static_cast<std::size_t>(group)] = line.number;
        LineProblem problem = read_group_line(line, group, count, index, &record, &read);
        if (!problem) {
            result.last_line = line.number;
            reader.pending.pop_front();
            continue;
        }
        // Any line reads as a station line, so it cannot tell a missing line.
        const int following = next_group(record, group);
        if (following != 0 && prx_group_layout(following).kind != PrxFieldKind::text &&
            !read_group_line(line, following, record.group_counts[static_cast<std::size_t>(following)], 1, nullptr)) {
            if (index == 1) result.group_lines[static_cast<std::size_t>(group)] = 0;
            add_problem(result, line.number, group, missing_lines(index, lines));
            return GroupEnd::next_group;
        }
        add_problem(result, reader.pending.front().number, group, std::move(*problem), reader.pending.front().text);
        result.last_line = reader.pending.front().number;
        reader.pending.pop_front();
    }
    return GroupEnd::read;
}

// Reads the two count lines. Returns false when either cannot be read (or
// the file ends after the first), with the problem added.
bool read_counts(PrxReader& reader, PrxRecordRead& result, const PrxLine& first) {
    std::array<std::int32_t, prx_group_count_entries + 1>& counts = result.record.group_counts;
    const LineProblem first_problem = read_count_line(first, 1, counts);
    if (first_problem) {
        add_problem(result, first.number, 0,
                    all_blank(first.text) && first.length <= static_cast<std::int64_t>(prx_kept_line_length)
                        ? std::string("a blank line stands where a record's count lines should begin")
                        : *first_problem,
                    first.text);
        return false;
    }
    // A record cut after its first line: the next record's count lines follow.
    if (look_ahead(reader, 1) && record_begins_at_hand(reader)) {
        add_problem(result, first.number + 1, 0, "line 2 of 2 is missing");
        return false;
    }
    PrxLine second;
    if (!take_line(reader, second)) {
        add_problem(result, first.number + 1, 0, "the file ends before line 2 of 2");
        return false;
    }
    result.last_line = second.number;
    const LineProblem second_problem = read_count_line(second, 2, counts);
    if (second_problem) {
        add_problem(result, second.number, 0, *second_problem, second.text);
        return false;
    }
    return true;
}

}  // namespace

bool read_prx_record(PrxReader& reader, PrxRecordRead& result) {
    PrxLine first;
    if (!take_line(reader, first)) return false;
    result = PrxRecordRead{};
    result.number = ++reader.records_begun;
    result.first_line = first.number;
    result.last_line = first.number;
    if (!read_counts(reader, result, first)) {
        result.record.group_counts = {};
        skip_to_next_record(reader, result);
        return true;
    }
    result.counts_read = true;
    check_counts(result);
    // Unread until read: a group that the record never reaches stays so.
    for (int g = 1; g <= prx_data_group_count; ++g) {
        const std::size_t index = static_cast<std::size_t>(g);
        result.values_read[index].assign(held_values(g, result.record.group_counts[index]), false);
    }

    GroupEnd end = GroupEnd::read;
    for (int g = next_group(result.record, 0); g != 0; g = next_group(result.record, g)) {
        end = read_group(reader, result, g);
        if (end == GroupEnd::next_record || end == GroupEnd::end_of_file) break;
    }
    // A damaged record may leave lines of its own before the next record.
    if (!result.problems.empty() && end != GroupEnd::end_of_file) skip_to_next_record(reader, result);
    return true;
}

bool prx_record_begins(PrxReader& reader) { return record_begins_here(reader); }

bool prx_value_unread(const PrxRecordRead& read, int group, std::size_t index) {
    if (group < 0 || group > prx_data_group_count) return false;
    const std::vector<bool>& flags = read.values_read[static_cast<std::size_t>(group)];
    return index < flags.size() && !flags[index];
}

std::string describe_prx_problem(const PrxProblem& problem) {
    if (problem.group == 0) return "group counts: " + problem.message;
    return "group " + std::to_string(problem.group) + " (" + prx_group_name(problem.group) + "): " + problem.message;
}

}  // namespace tracekit
