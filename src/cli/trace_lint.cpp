// The lint of a hand-written trace data file: the lines OPTION 1 reads that look like slips.
#include "cli/trace_lint.hpp"

#include <algorithm>
#include <cctype>
#include <map>
#include <string_view>
#include <tuple>

#include "checks/calendar.hpp"
#include "entry/station_rules.hpp"
#include "formats/free_form.hpp"
#include "formats/number_layout.hpp"
#include "formats/trace_file.hpp"
#include "formats/trace_records.hpp"

namespace tracekit {

namespace {

// The heights, km, that a trace point of the ionosphere plausibly has.
constexpr float lowest_plausible_height = 50.0f;
constexpr float highest_plausible_height = 1000.0f;
// A full circle of longitude, degrees: a western longitude's eastern equivalent.
constexpr float full_circle = 360.0f;
// What some editors put before a file's text to mark it as UTF-8.
constexpr const char* utf8_byte_order_mark = "\xEF\xBB\xBF";

// The warnings found so far.
struct Lint {
    std::vector<TraceLintWarning> warnings;
};

void warn(Lint& lint, const TraceFileLine& line, const std::string& message) {
    lint.warnings.push_back({line.number, message, line.text});
}

// The number of free-form items (values or not) on a line.
int item_count(std::string_view line) {
    int count = 0;
    std::size_t position = 0;
    while (!next_free_form_item(line, position).empty()) ++count;
    return count;
}

// True when a comma stands between two digits: "2,000" is read as 2 and 0.
bool comma_between_digits(std::string_view line) {
    for (std::size_t k = 1; k + 1 < line.size(); ++k) {
        const auto digit = [&line](std::size_t at) { return std::isdigit(static_cast<unsigned char>(line[at])) != 0; };
        if (line[k] == ',' && digit(k - 1) && digit(k + 1)) return true;
    }
    return false;
}

// True for a line that ends a trace as it should: END or end, blanks and tabs around it.
bool is_end_line(std::string_view line) {
    const std::size_t first = line.find_first_not_of(" \t");
    if (first == std::string_view::npos) return false;
    const std::size_t last = line.find_last_not_of(" \t");
    const std::string_view word = line.substr(first, last - first + 1);
    return word == "END" || word == "end";
}

// The free-form line of a read that takes `taken` values from it: a comma
// inside a number, or more items than the read takes.
//
//   what  the read's values, for the message: "the critical frequency"
void check_free_form_line(const TraceFileLine& line, int taken, const std::string& what, Lint& lint) {
    if (comma_between_digits(line.text)) {
        warn(lint, line, "a comma between digits separates two values");
        return;
    }
    const int items = item_count(line.text);
    if (items > taken) {
        warn(lint, line,
             std::to_string(items) + " values on the line, of which " + what + " takes " +
                 (taken == 1 ? "the first" : "the first " + std::to_string(taken)));
    }
}

// A station constant outside the range that the dialogue takes.
void check_station_values(const StationConstants& station, const TraceFileLine& line, Lint& lint) {
    for (const StationValue& value : station_constant_values(station)) {
        if (!refuse_station_value(value.field, value.value)) continue;
        std::string message = describe_refused_station_value(value.field, value.value);
        if (value.field == StationField::longitude && value.value < 0.0f && value.value > -full_circle) {
            message += "; its eastern equivalent is " + format_decimal(value.value + full_circle, 3);
        }
        warn(lint, line, message);
    }
}

// A trace point's height outside what the ionosphere has.
void check_height(float height, const TraceFileLine& line, Lint& lint) {
    if (height == 0.0f) {
        warn(lint, line, "a height of 0 km");
    } else if (height < lowest_plausible_height || height > highest_plausible_height) {
        warn(lint, line, "a height of " + format_decimal(height, 3) + " km, outside 50 to 1000 km");
    }
}

// When an ionogram was observed, in the order of time: widened year, day of
// the year, hour, minute, second.
using ObservationKey = std::tuple<int, int, int, int, int>;

// The times of the ionograms read so far.
struct Times {
    std::map<ObservationKey, int> first_line;  // each time, and the line of its first ionogram
    bool any = false;
    ObservationKey previous{};
    int previous_line = 0;
};

// An ionogram's time against those before it: repeated, or earlier than the
// one just before.
void check_time(const ObservationKey& key, const TraceFileLine& line, Times& times, Lint& lint) {
    const auto [found, added] = times.first_line.emplace(key, line.number);
    if (!added) {
        warn(lint, line, "the time of the ionogram at line " + std::to_string(found->second) + " again");
    } else if (times.any && key < times.previous) {
        warn(lint, line, "earlier than the ionogram before it, at line " + std::to_string(times.previous_line));
    }
    times.any = true;
    times.previous = key;
    times.previous_line = line.number;
}

// Reads one layer: its critical frequency and its points until a line that
// is not a point. Returns false when the read ends the data (OPTION 1 stops
// there or the file ends).
bool lint_layer(TraceFileReader& reader, Layer layer, Lint& lint) {
    float critical_frequency = 0.0f;
    int value_line = 0;
    if (read_critical_frequency(reader, critical_frequency, value_line) != ValueRead::ok) return false;
    check_free_form_line(reader.value_line, 1, "the critical frequency", lint);
    const std::string trace = std::string("the ") + layer_facts(layer).name + " trace";
    for (;;) {
        TracePoint point;
        int frequency_line = 0;
        const ValueRead read = read_trace_point(reader, point, frequency_line);
        if (read == ValueRead::end_of_input) return false;
        const TraceFileLine last{reader.line_number, reader.line};
        if (read == ValueRead::unreadable) {
            const TraceFileLine& first = reader.value_line;
            if (first.number != 0 && first.number != last.number) {
                warn(lint, first, "a frequency without its height: " + trace + " ends at line " +
                                      std::to_string(last.number));
            }
            if (!is_end_line(last.text)) warn(lint, last, "the line ends " + trace + ", and it is no end line (END)");
            return true;
        }
        if (frequency_line != last.number) {
            const TraceFileLine& first = reader.value_line;
            warn(lint, first, "the height of the point stands on line " + std::to_string(last.number));
            check_free_form_line(first, 1, "the point's frequency", lint);
            check_free_form_line(last, 1, "the height of the point on line " + std::to_string(first.number), lint);
        } else {
            check_free_form_line(last, 2, "the point", lint);
        }
        check_height(point.virtual_height, last, lint);
    }
}

// After a line that ends the data (a blank line, or a time of year 0 whose
// date fails), reads the rest of the file: when it holds anything but more
// such lines, the conversion never reads it, which is worth a warning.
//
//   marker  the line that ends the data
void check_lines_after_the_end(TraceFileReader& reader, const TraceFileLine& marker, Lint& lint) {
    bool data_follow = false;
    for (;;) {
        ObservationTime time;
        const ValueRead read = read_time_line(reader, time);
        if (read == ValueRead::end_of_input) break;
        if (read == ValueRead::unreadable || time.year != 0 ||
            check_observation_date(time.year, time.month, time.day).check == DateCheck::valid) {
            data_follow = true;
        }
    }
    if (!data_follow) return;
    const int after = reader.line_number - marker.number;
    warn(lint, marker,
         "the data end at this line (a blank line, or a time of year 0), and the " +
             (after == 1 ? std::string("line") : std::to_string(after) + " lines") + " after it " +
             (after == 1 ? "is" : "are") + " never converted");
}

}  // namespace

std::vector<TraceLintWarning> lint_trace_file(std::istream& trace_file, int last_line) {
    Lint lint;
    TraceFileReader reader{trace_file};
    try {
        std::string station_name;
        if (!read_station_name_line(reader, station_name)) return {};
        // An editor's mark of UTF-8 is read as the first characters of the name.
        if (station_name.rfind(utf8_byte_order_mark, 0) == 0) {
            warn(lint, TraceFileLine{reader.line_number, reader.line},
                 "the line begins with a byte order mark (EF BB BF), which becomes part of the station name");
        }
        StationConstants station;
        if (read_station_constants_line(reader, station) != ValueRead::ok) return {};
        check_station_values(station, TraceFileLine{reader.line_number, reader.line}, lint);
        Times times;
        for (bool more = true; more;) {
            ObservationTime time;
            if (read_time_line(reader, time) != ValueRead::ok) break;
            const CheckedDate date = check_observation_date(time.year, time.month, time.day);
            // A date that fails ends the data, or OPTION 1 stops at it.
            if (date.check != DateCheck::valid) {
                if (time.year == 0) check_lines_after_the_end(reader, TraceFileLine{reader.line_number, reader.line}, lint);
                break;
            }
            check_time({date.full_year, date.day_of_year, time.hour, time.minute, time.second},
                       TraceFileLine{reader.line_number, reader.line}, times, lint);
            for (const Layer layer : layers_upward) {
                more = lint_layer(reader, layer, lint);
                if (!more) break;
            }
        }
    } catch (const TraceFileReadError&) {
        // The conversion reports the line that cannot be read; the lint stops before it.
    }
    // OPTION 1 reads no line after the one it stops at.
    if (last_line > 0) {
        std::erase_if(lint.warnings, [last_line](const TraceLintWarning& w) { return w.line_number > last_line; });
    }
    std::stable_sort(lint.warnings.begin(), lint.warnings.end(),
                     [](const TraceLintWarning& a, const TraceLintWarning& b) { return a.line_number < b.line_number; });
    return lint.warnings;
}

}  // namespace tracekit
