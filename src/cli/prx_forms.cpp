// The check and show forms of the command line: PRX files read back, checked and listed.
#include "cli/prx_forms.hpp"

#include <fstream>
#include <functional>
#include <optional>
#include <sstream>

#include "checks/calendar.hpp"
#include "cli/batch_files.hpp"
#include "cli/form_reports.hpp"
#include "cli/trace_lint.hpp"
#include "conversion/file_conversion.hpp"
#include "conversion/file_names.hpp"
#include "conversion/prx_record.hpp"
#include "conversion/prx_record_content.hpp"
#include "conversion/trace_conversion.hpp"
#include "formats/control_characters.hpp"
#include "formats/json_lines.hpp"
#include "formats/number_layout.hpp"
#include "formats/prx_groups.hpp"
#include "formats/prx_reader.hpp"
#include "formats/system_files.hpp"
#include "formats/trace_file.hpp"

namespace tracekit {

namespace {

constexpr int grid_columns = 10;   // grid frequencies per row of a listing
constexpr int grid_column_width = 6;
constexpr std::size_t label_width = 20;

// Reads every record of an open PRX file, checks what it means and hands it
// to `each`. Returns the number of records; throws PrxReadError (naming the
// file as `name` gives it).
int read_checked_records(std::istream& in, const std::string& name,
                         const std::function<void(const PrxRecordRead&)>& each) {
    PrxReader reader{in, name};
    PrxRecordRead read;
    int records = 0;
    while (read_prx_record(reader, read)) {
        check_prx_record_content(read);
        ++records;
        each(read);
    }
    return records;
}

// Opens a PRX file to be read. Returns what failed ("cannot open "NAME":
// REASON"), or none when it opened.
std::optional<std::string> open_prx_file(std::ifstream& file, const std::string& name) {
    try {
        open_prx_input(file, name);
    } catch (const FileOpenError& failure) {
        return failure.what();
    }
    return std::nullopt;
}

// A problem as check shows it after the file's name: "record K (line L): WHAT".
std::string problem_text(const PrxProblem& problem) {
    return "record " + std::to_string(problem.record) + " (line " + std::to_string(problem.line_number) +
           "): " + describe_prx_problem(problem);
}

// What show prints for a value that could not be read; JSON has null.
constexpr const char* unread_value = "?";

// True when a scaled value (group 4, position from 1) could not be read.
bool scaled_value_unread(const PrxRecordRead& read, int position) {
    return position >= 1 && prx_value_unread(read, prx_scaled_values_group, static_cast<std::size_t>(position - 1));
}

// True when a time digit of positions 1 to date_time_digit_count could not
// be read: the time cannot be told.
bool time_unread(const PrxRecordRead& read) {
    for (int position = 1; position <= date_time_digit_count; ++position) {
        if (prx_value_unread(read, prx_time_digits_group, static_cast<std::size_t>(position - 1))) return true;
    }
    return false;
}

// True when the grid code, and with it the frequency step, could not be read.
bool step_unread(const PrxRecordRead& read) {
    return prx_value_unread(read, prx_time_digits_group, static_cast<std::size_t>(grid_code_position - 1));
}

// True when entry k (from 0) of a layer's grid frequencies or heights could not be read.
bool grid_frequency_unread(const PrxRecordRead& read, Layer layer, std::size_t k) {
    return prx_value_unread(read, layer_facts(layer).frequencies_group, k);
}
bool grid_height_unread(const PrxRecordRead& read, Layer layer, std::size_t k) {
    return prx_value_unread(read, layer_facts(layer).heights_group, k);
}

// ---------------------------------------------------------------- JSON

// A real as JSON: its decimals as the record's layouts show them.
std::string json_number(float value) { return format_decimal(value, 3); }

// A frequency value of group 4 as JSON, null for the marker 999.9.
std::string json_frequency(float value) { return is_prx_frequency_marker(value) ? "null" : json_number(value); }

// A problem as a JSON object: record, line, group (null for the count lines)
// and the message that check shows after the line.
std::string json_problem(const PrxProblem& problem) {
    return json_object({{"record", std::to_string(problem.record)},
                        {"line", std::to_string(problem.line_number)},
                        {"group", problem.group == 0 ? "null" : std::to_string(problem.group)},
                        {"message", json_string(describe_prx_problem(problem))}});
}

// The problems of a record as a JSON array of objects (json_problem).
std::string json_problems(const std::vector<PrxProblem>& problems) {
    std::string text = "[";
    for (const PrxProblem& problem : problems) text += (text.size() > 1 ? "," : "") + json_problem(problem);
    return text + "]";
}

// The JSON object of a checked file (see check_prx_files), written as the
// file is read, so that a file of any size needs the memory of one record:
// "input" and the opening of "problems" first, each record's problems as
// they are found, then the rest.
struct CheckJson {
    std::ostream& out;
    bool problem_written = false;
};

// Writes the object's first member and opens its "problems".
void open_check_json(CheckJson& json, const std::string& name) {
    json.out << "{" << json_member({"input", json_string(name)}) << ", " << json_string("problems") << ": [";
}

// Writes the problems of one record into "problems".
void add_check_json_problems(CheckJson& json, const std::vector<PrxProblem>& problems) {
    for (const PrxProblem& problem : problems) {
        json.out << (json.problem_written ? "," : "") << json_problem(problem);
        json.problem_written = true;
    }
}

// Closes "problems" and writes the members that the whole file decides, and
// the line end.
//
//   message   what is wrong with the file as a whole; empty when nothing is
void close_check_json(CheckJson& json, bool ok, int records, const std::string& message) {
    json.out << "], " << json_member({"ok", ok ? "true" : "false"}) << ", "
             << json_member({"records", std::to_string(records)});
    if (!message.empty()) json.out << ", " << json_member({"message", json_string(message)});
    json.out << "}\n";
}

// The time of a record as a JSON object, null when its digits are unreadable.
std::string json_time(const PrxRecordRead& read) {
    const PrxRecordTime time = read_prx_record_time(read.record);
    if (!time.digits_read || time_unread(read)) return "null";
    return json_object({{"year", std::to_string(time.full_year)},
                        {"month", time.date_valid ? std::to_string(time.month) : "null"},
                        {"day", time.date_valid ? std::to_string(time.day) : "null"},
                        {"day_of_year", std::to_string(time.day_of_year)},
                        {"hour", std::to_string(time.hour)},
                        {"minute", std::to_string(time.minute)},
                        {"second", std::to_string(time.second)}});
}

// A layer's grid as a JSON object: count, start and step (MHz, null when
// there is none or it could not be read), and its frequencies and heights
// (null where no trace point lies or the value could not be read).
std::string json_layer_grid(const PrxRecordRead& read, Layer layer) {
    const PrxLayerValues grid = prx_layer_values(read.record, layer);
    const float step = prx_frequency_step(read.record);
    std::string frequencies = "[";
    std::string heights = "[";
    for (std::size_t k = 0; k < grid.frequencies.size(); ++k) {
        frequencies += (k == 0 ? "" : ",") +
                       (grid_frequency_unread(read, layer, k) ? std::string("null") : json_number(grid.frequencies[k]));
        const bool no_height = grid.heights[k] == missing_height || grid_height_unread(read, layer, k);
        heights += (k == 0 ? "" : ",") + (no_height ? std::string("null") : std::to_string(grid.heights[k]));
    }
    const bool no_start = grid.frequencies.empty() || grid_frequency_unread(read, layer, 0);
    return json_object({{"count", std::to_string(grid.frequencies.size())},
                        {"start", no_start ? "null" : json_number(grid.frequencies.front())},
                        {"step", step > 0.0f && !step_unread(read) ? json_number(step) : "null"},
                        {"frequencies", frequencies + "]"},
                        {"heights", heights + "]"}});
}

// One record as a JSON object (see show_prx_file).
std::string record_json(const std::string& name, const PrxRecordRead& read) {
    std::vector<JsonMember> members = {{"input", json_string(name)},
                                       {"record", std::to_string(read.number)},
                                       {"first_line", std::to_string(read.first_line)},
                                       {"last_line", std::to_string(read.last_line)},
                                       {"ok", read.problems.empty() ? "true" : "false"},
                                       {"problems", json_problems(read.problems)}};
    if (!read.counts_read) return json_object(members);
    const PrxRecord& record = read.record;
    const bool station_unread = prx_value_unread(read, prx_station_line_group, 0);
    // The line as the record holds it, less the blanks that pad it.
    std::string station(record.station_line.data(), record.station_line.size());
    station.erase(station.find_last_not_of(' ') + 1);
    members.push_back({"station", station_unread ? "null" : json_string(station)});
    const std::int32_t station_values = record.group_counts[prx_station_values_group];
    const char* names[station_value_count] = {"gyrofrequency", "dip_angle", "latitude", "longitude", "sunspot_number"};
    for (std::size_t k = 0; k < record.station_values.size(); ++k) {
        const bool held = static_cast<std::int32_t>(k) < station_values &&
                          !prx_value_unread(read, prx_station_values_group, k);
        members.push_back({names[k], held ? json_number(record.station_values[k]) : "null"});
    }
    members.push_back({"time", json_time(read)});
    // A scaled value as JSON: null for the marker and where it could not be read.
    const auto scaled = [&](int position) {
        return scaled_value_unread(read, position) ? std::string("null")
                                                   : json_frequency(prx_scaled_value(record, position));
    };
    const char* critical_names[] = {"foe", "fof1", "fof2"};  // indexed by layer
    for (const Layer layer : layers_upward) {
        members.push_back({critical_names[static_cast<std::size_t>(layer)],
                           scaled(layer_facts(layer).critical_frequency_value)});
    }
    members.push_back({"lowest_e_frequency", scaled(layer_facts(Layer::e).first_frequency_value)});
    members.push_back({"lowest_f_frequency", scaled(layer_facts(Layer::f2).first_frequency_value)});
    members.push_back({"predicted_foe", scaled(predicted_foe_position)});
    members.push_back({"predicted_fof1", scaled(predicted_fof1_position)});
    const float step = prx_frequency_step(record);
    members.push_back({"frequency_step", step > 0.0f && !step_unread(read) ? json_number(step) : "null"});
    members.push_back({"layers", json_object({{"F2", json_layer_grid(read, Layer::f2)},
                                              {"F1", json_layer_grid(read, Layer::f1)},
                                              {"E", json_layer_grid(read, Layer::e)}})});
    return json_object(members);
}

// ---------------------------------------------------------------- check

// Reports a file that cannot be opened or read whole: on standard error, and
// as its JSON object when asked for.
void report_check_failure(const std::string& name, bool json, const std::string& failure, std::ostream& out,
                          std::ostream& err) {
    if (json) {
        CheckJson check_json{out};
        open_check_json(check_json, name);
        close_check_json(check_json, false, 0, failure);
    }
    err << "tracekit: " << shown_file_name(name, false) << ": " << failure << '\n';
}

// Checks one PRX file and shows its lines (or its JSON object).
//
//   held  the file's content when it was read whole before; nullptr: the
//         file is opened by its name
//
// Returns true when every record is readable and has no finding.
bool check_prx_file(const std::string& name, bool json, std::istream* held, std::ostream& out, std::ostream& err) {
    std::ifstream opened;
    const std::optional<std::string> failure = held != nullptr ? std::nullopt : open_prx_file(opened, name);
    if (failure) {
        report_check_failure(name, json, *failure, out, err);
        return false;
    }
    CheckJson check_json{out};
    if (json) open_check_json(check_json, name);
    std::istream& file = held != nullptr ? *held : opened;
    const std::string shown = shown_file_name(name, false);
    int damaged = 0;
    // Counted as they are read, so that a file that cannot be read to its
    // end still reports the records read before.
    int records = 0;
    try {
        read_checked_records(file, shown, [&](const PrxRecordRead& read) {
            ++records;
            if (read.problems.empty()) return;
            ++damaged;
            if (json) {
                add_check_json_problems(check_json, read.problems);
            } else {
                out << shown << ": " << problem_text(read.problems.front()) << '\n';
            }
        });
    } catch (const PrxReadError& error) {
        if (json) close_check_json(check_json, false, records, error.what());
        err << "tracekit: " << prx_read_failure_report(shown, error) << '\n';
        return false;
    }
    if (json) {
        close_check_json(check_json, records > 0 && damaged == 0, records, records == 0 ? empty_prx_file : "");
    } else if (records == 0) {
        out << shown << ": " << empty_prx_file << '\n';
    } else {
        out << shown << ": " << counted(records, "record")
            << (damaged == 0 ? std::string(", all readable") : ", " + std::to_string(damaged) + " with problems")
            << '\n';
    }
    return records > 0 && damaged == 0;
}

// A trace data file's line as check shows it: between double quotes, its
// control characters escaped.
std::string quoted_line(const std::string& text) {
    return "\"" + escape_control_characters(text, Tab::escaped) + "\"";
}

// The JSON object of a checked trace data file (see check_prx_files).
std::string trace_check_json(const std::string& name, const std::vector<TraceLintWarning>& warnings,
                             const ConversionOutcome& outcome, const std::string& read_failure) {
    std::string problems = "[";
    for (const TraceLintWarning& warning : warnings) {
        problems += (problems.size() > 1 ? "," : "") +
                    json_object({{"line", std::to_string(warning.line_number)},
                                 {"severity", json_string("warning")},
                                 {"message", json_string(warning.message)},
                                 {"text", json_string(warning.text)}});
    }
    if (outcome.fault) {
        const DataFault& fault = *outcome.fault;
        // At the end of the file the message keeps its record: it says where the file ended.
        const std::string message =
            fault.at_end_of_file
                ? without_line_control(fault.message) + " " + without_line_control(trace_file_line_record(fault))
                : without_line_control(fault.message);
        problems += (problems.size() > 1 ? "," : "") +
                    json_object({{"line", std::to_string(fault.line_number)},
                                 {"severity", json_string("error")},
                                 {"message", json_string(message)},
                                 {"text", fault.at_end_of_file ? "null" : json_string(fault.line_text)}});
    }
    std::vector<JsonMember> members = {{"input", json_string(name)},
                                       {"problems", problems + "]"},
                                       {"ok", !outcome.fault && read_failure.empty() ? "true" : "false"},
                                       {"ionograms", std::to_string(outcome.records_written)}};
    if (!read_failure.empty()) members.push_back({"message", json_string(read_failure)});
    return json_object(members);
}

// Checks a trace data file: reads it as OPTION 1 does, and lints its lines.
// Shows each warning, "FILE: line N: warning: WHAT: "TEXT"", the fatal error
// line of a file that OPTION 1 stops in, and then "FILE: N ionograms, K
// warnings" (or its JSON object).
//
//   held  the file's content when it was read whole before; nullptr: the
//         file is opened by its name (twice: once for each reading)
//
// Returns true when OPTION 1 converts the whole file; warnings do not count.
bool check_trace_file(const std::string& name, bool json, const std::string* held, std::ostream& out,
                      std::ostream& err) {
    std::ifstream conversion_file;
    std::ifstream lint_file;
    std::istringstream conversion_held(held != nullptr ? *held : std::string());
    std::istringstream lint_held(held != nullptr ? *held : std::string());
    if (held == nullptr) {
        try {
            open_trace_input(conversion_file, name);
            open_trace_input(lint_file, name);
        } catch (const FileOpenError& failure) {
            report_check_failure(name, json, failure.what(), out, err);
            return false;
        }
    }
    std::istream& conversion_input = held != nullptr ? static_cast<std::istream&>(conversion_held) : conversion_file;
    std::istream& lint_input = held != nullptr ? static_cast<std::istream&>(lint_held) : lint_file;
    RunRecords records;
    ConversionOutcome outcome;
    std::string read_failure;
    // Counted as they pass, so that a file that cannot be read to its end
    // still reports the ionograms checked before.
    int ionograms = 0;
    try {
        outcome = convert_trace_stream(conversion_input, nullptr, records, {}, {},
                                       [&ionograms](const PrxRecord&) { ++ionograms; });
    } catch (const TraceFileReadError& failure) {
        read_failure = failure.what();
    }
    outcome.records_written = ionograms;
    const std::vector<TraceLintWarning> warnings =
        lint_trace_file(lint_input, outcome.fault ? outcome.fault->line_number : 0);
    const std::string shown = shown_file_name(name, false);
    if (json) {
        out << trace_check_json(name, warnings, outcome, read_failure) << '\n';
    } else {
        for (const TraceLintWarning& warning : warnings) {
            out << shown << ": line " << warning.line_number << ": warning: " << warning.message << ": "
                << quoted_line(warning.text) << '\n';
        }
        if (outcome.fault) out << fatal_error_line(shown, outcome) << '\n';
        if (read_failure.empty()) {
            out << shown << ": " << counted(outcome.records_written, "ionogram")
                << (outcome.fault ? " before its data error, " : ", ")
                << (warnings.empty() ? std::string("no warnings") : counted(static_cast<long long>(warnings.size()),
                                                                            "warning"))
                << '\n';
        }
    }
    if (!read_failure.empty()) err << "tracekit: " << shown << ": " << read_failure << '\n';
    return !outcome.fault && read_failure.empty();
}

// Checks one file, a PRX file or a trace data file as its name or its
// content tells (see is_prx_file); "-" is standard input. Returns true when
// the file passes.
bool check_one_file(const std::string& name, bool json, std::istream& standard_input, std::ostream& out,
                    std::ostream& err) {
    std::string content;
    const bool held = reads_once(name);
    if (held) {
        const std::string failure = hold_input(name, standard_input, content);
        if (!failure.empty()) {
            report_check_failure(name, json, failure, out, err);
            return false;
        }
    }
    std::string unused;
    const bool prx = held ? !derive_prx_file_name(name, unused) || holds_prx_records(content) : is_prx_file(name);
    if (!prx) return check_trace_file(name, json, held ? &content : nullptr, out, err);
    std::istringstream held_stream(content);
    return check_prx_file(name, json, held ? &held_stream : nullptr, out, err);
}

// ---------------------------------------------------------------- show

// A frequency value of group 4, or "none" for the marker 999.9.
std::string frequency_or_none(float value) {
    return is_prx_frequency_marker(value) ? "none" : format_decimal(value, 3) + " MHz";
}

// One labelled line of a record's block.
void write_item(std::ostream& out, const std::string& label, const std::string& value) {
    std::string padded = label;
    padded.resize(std::max(label_width, label.size() + 1), ' ');
    out << "  " << padded << value << '\n';
}

// "1995-03-21 12:30:00 UT, day 80", or what keeps the digits from a date.
std::string time_text(const PrxRecordRead& read) {
    const PrxRecordTime time = read_prx_record_time(read.record);
    if (time_unread(read)) return unread_value;
    if (!time.digits_read) return "not readable from the time digits";
    if (!time.date_valid) {
        return "day " + std::to_string(time.day_of_year) + " of " + std::to_string(time.full_year) +
               " (no such day), " + time_of_day_text(time.hour, time.minute, time.second);
    }
    return observation_time_text(time.full_year, time.month, time.day, time.hour, time.minute, time.second) +
           ", day " + std::to_string(time.day_of_year);
}

// Text right-aligned in a column of the grid listing.
std::string column(const std::string& text) {
    const std::size_t width = static_cast<std::size_t>(grid_column_width);
    return text.size() >= width ? " " + text : std::string(width - text.size(), ' ') + text;
}

// A layer's grid: its start, step and count, then its frequencies and
// heights in rows of grid_columns.
void write_layer_grid(std::ostream& out, const PrxRecordRead& read, Layer layer) {
    const PrxRecord& record = read.record;
    const PrxLayerValues grid = prx_layer_values(record, layer);
    const std::string title = std::string(layer_facts(layer).name) + " grid";
    if (grid.frequencies.empty()) {
        write_item(out, title, "none");
        return;
    }
    const float step = prx_frequency_step(record);
    // A frequency or height as listed: "?" where it could not be read.
    const auto frequency_text = [&](std::size_t k) {
        return grid_frequency_unread(read, layer, k) ? std::string(unread_value) : format_decimal(grid.frequencies[k], 3);
    };
    const auto height_text = [&](std::size_t k) {
        if (grid_height_unread(read, layer, k)) return std::string(unread_value);
        return grid.heights[k] == missing_height ? std::string("-") : std::to_string(grid.heights[k]);
    };
    std::size_t traced = 0;
    for (std::size_t k = 0; k < grid.heights.size(); ++k) {
        traced += grid.heights[k] != missing_height && !grid_height_unread(read, layer, k) ? 1 : 0;
    }
    const std::string count = std::to_string(grid.frequencies.size()) +
                              (grid.frequencies.size() == 1 ? " frequency" : " frequencies");
    std::string step_text = step > 0.0f ? format_decimal(step, 3) + " MHz" : std::string("an unknown size");
    if (step_unread(read)) step_text = std::string(unread_value) + " MHz";
    write_item(out, title,
               count + " from " + frequency_text(0) + " MHz in steps of " + step_text + ", " +
                   std::to_string(traced) + " with a trace point");
    for (std::size_t first = 0; first < grid.frequencies.size(); first += grid_columns) {
        const std::size_t last = std::min(grid.frequencies.size(), first + grid_columns);
        std::string frequencies = "    MHz ";
        std::string heights = "    km  ";
        for (std::size_t k = first; k < last; ++k) {
            frequencies += column(frequency_text(k));
            heights += column(height_text(k));
        }
        out << frequencies << '\n' << heights << '\n';
    }
}

// The values of group 4 at positions this system leaves unfilled that hold
// something other than a marker, or could not be read.
std::string other_scaled_values(const PrxRecordRead& read) {
    const PrxRecord& record = read.record;
    std::string text;
    const std::int32_t count = std::min<std::int32_t>(record.group_counts[prx_scaled_values_group],
                                                      static_cast<std::int32_t>(record.scaled_values.size()));
    for (int position = 1; position <= count; ++position) {
        bool named = position == predicted_foe_position || position == predicted_fof1_position;
        for (const Layer layer : layers_upward) {
            named = named || position == layer_facts(layer).critical_frequency_value ||
                    position == layer_facts(layer).first_frequency_value;
        }
        const float value = record.scaled_values[static_cast<std::size_t>(position - 1)];
        const bool unread = scaled_value_unread(read, position);
        if (named || (!unread && (value == prx_frequency_marker || value == prx_unfilled_marker))) continue;
        text += (text.empty() ? "" : ", ") + std::to_string(position) + ": " +
                (unread ? std::string(unread_value) : format_decimal(value, 3));
    }
    return text;
}

// The groups this system never fills that hold values: "5 (12 values)".
std::string other_groups(const PrxRecord& record) {
    std::string text;
    for (int g = 1; g <= prx_data_group_count; ++g) {
        const PrxConstGroupValues values = prx_group_values(record, g);
        const std::int32_t count = record.group_counts[static_cast<std::size_t>(g)];
        if (g == prx_station_line_group || !values.reals.empty() || !values.integers.empty() || count <= 0) {
            continue;
        }
        text += (text.empty() ? "" : ", ") + std::to_string(g) + " (" + counted(count, "value") + ")";
    }
    return text;
}

// One record's block.
void write_record(std::ostream& out, const std::string& name, const PrxRecordRead& read) {
    out << name << ": record " << read.number << ", lines " << read.first_line << " to " << read.last_line << '\n';
    for (const PrxProblem& problem : read.problems) {
        write_item(out, "problem", "line " + std::to_string(problem.line_number) + ": " + describe_prx_problem(problem));
    }
    if (!read.counts_read) {
        out << '\n';
        return;
    }
    const PrxRecord& record = read.record;
    std::string station(record.station_line.data(), record.station_line.size());
    station.erase(station.find_last_not_of(' ') + 1);
    write_item(out, "station", prx_value_unread(read, prx_station_line_group, 0)
                                   ? std::string(unread_value)
                                   : escape_control_characters(station, Tab::escaped));
    const std::int32_t station_values = record.group_counts[prx_station_values_group];
    // Position first, then the constants; the group holds gyrofrequency, dip,
    // latitude, longitude and sunspot number in this order.
    struct StationValue { std::size_t index; const char* label; const char* unit; };
    const StationValue shown[] = {{station_value_latitude, "latitude", " degrees"},
                                  {station_value_longitude, "longitude", " degrees east"},
                                  {station_value_gyrofrequency, "gyrofrequency", " MHz"},
                                  {station_value_dip_angle, "dip angle", " degrees"},
                                  {station_value_sunspot_number, "sunspot number", ""}};
    for (const StationValue& value : shown) {
        const bool held = static_cast<std::int32_t>(value.index) < station_values;
        std::string text = held ? format_decimal(record.station_values[value.index], 3) + value.unit : "none";
        if (prx_value_unread(read, prx_station_values_group, value.index)) text = unread_value;
        write_item(out, value.label, text);
    }
    write_item(out, "time", time_text(read));
    // A scaled value as listed: "?" where it could not be read.
    const auto scaled = [&](int position) {
        return scaled_value_unread(read, position) ? std::string(unread_value)
                                                   : frequency_or_none(prx_scaled_value(record, position));
    };
    for (const Layer layer : layers_upward) {
        const LayerFacts& facts = layer_facts(layer);
        write_item(out, std::string("fo") + facts.name, scaled(facts.critical_frequency_value));
    }
    write_item(out, "lowest E frequency", scaled(layer_facts(Layer::e).first_frequency_value));
    write_item(out, "lowest F frequency", scaled(layer_facts(Layer::f2).first_frequency_value));
    write_item(out, "predicted foE", scaled(predicted_foe_position));
    write_item(out, "predicted foF1", scaled(predicted_fof1_position));
    const std::string others = other_scaled_values(read);
    if (!others.empty()) write_item(out, "other scaled values", others);
    for (const Layer layer : {Layer::f2, Layer::f1, Layer::e}) write_layer_grid(out, read, layer);
    const std::string groups = other_groups(record);
    if (!groups.empty()) write_item(out, "other groups", groups);
    out << '\n';
}

}  // namespace

int check_prx_files(const std::vector<std::string>& prx_file_names, bool json, std::istream& standard_input,
                    std::ostream& out, std::ostream& err) {
    bool all_readable = true;
    for (const std::string& name : prx_file_names) {
        all_readable = check_one_file(name, json, standard_input, out, err) && all_readable;
        flush_standard_output(out);
    }
    return all_readable ? 0 : 1;
}

int show_prx_file(const std::string& prx_file_name, bool json, std::istream& standard_input, std::ostream& out,
                  std::ostream& err) {
    std::ifstream opened;
    const bool standard = prx_file_name == standard_stream_name;
    const std::optional<std::string> failure = standard ? std::nullopt : open_prx_file(opened, prx_file_name);
    if (failure) {
        err << "tracekit: " << prx_file_name << ": " << *failure << '\n';
        return 1;
    }
    std::istream& file = standard ? standard_input : opened;
    const std::string shown = shown_file_name(prx_file_name, false);
    bool all_readable = true;
    int records = 0;
    try {
        records = read_checked_records(file, shown, [&](const PrxRecordRead& read) {
            if (json) {
                out << record_json(prx_file_name, read) << '\n';
            } else {
                write_record(out, shown, read);
            }
            all_readable = all_readable && read.problems.empty();
        });
    } catch (const PrxReadError& error) {
        err << "tracekit: " << prx_read_failure_report(shown, error) << '\n';
        return 1;
    }
    if (records == 0) {
        (json ? err << "tracekit: " : out) << shown << ": " << empty_prx_file << '\n';
        return 1;
    }
    return all_readable ? 0 : 1;
}

}  // namespace tracekit
