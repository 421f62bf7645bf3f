// OPTION 1: reading, checking and converting each ionogram of a trace data file.
#include "conversion/trace_conversion.hpp"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <string>
#include <utility>

#include "checks/calendar.hpp"
#include "checks/grid_snapping.hpp"
#include "checks/rounding.hpp"
#include "conversion/layer_limits.hpp"
#include "conversion/prx_record.hpp"
#include "formats/trace_file.hpp"

namespace tracekit {

namespace {

constexpr const char* station_constants_error = " STATION CONSTANTS ERROR in your f-h' data file!";
constexpr const char* station_name_error = " STATION NAME ERROR in your f-h' data file!";
constexpr const char* date_or_time_error = " DATE OR TIME ERROR in your f-h' data file!";
constexpr int station_constants_line_number = 2;
// The largest magnitude of a latitude or a dip angle, degrees.
constexpr float right_angle = 90.0f;

// What the checks of one layer need to know about its lines, once it is read.
struct LayerLines {
    TraceFileLine critical_frequency;  // the line of the critical frequency
    TraceFileLine first_bad_point;     // the first point failing a check; number 0 when none
};

// True when a station with these constants can exist: its latitude and its
// dip angle (degrees) within +-90, ends included. The other values are taken
// as read: a western longitude written as a negative number is common, and
// the models handle it.
bool station_can_exist(const StationConstants& station) {
    return std::fabs(station.latitude) <= right_angle && std::fabs(station.dip_angle) <= right_angle;
}

// The fault of a line of the file, named " Line N of the trace data file: TEXT".
DataFault fault_at_line(const char* message, const TraceFileLine& line) {
    DataFault fault;
    fault.message = message;
    fault.line_number = line.number;
    fault.line_text = line.text;
    return fault;
}

// The fault of a file that ends where a line was needed, named " The trace
// data file ends after line N.", N being its number of lines.
DataFault fault_at_end(const char* message, const TraceFileReader& reader) {
    DataFault fault;
    fault.message = message;
    fault.line_number = reader.line_number;
    fault.at_end_of_file = true;
    return fault;
}

// The fault of a read that failed: at the line on which it failed, or at the
// end of the file.
DataFault fault_of_read(const char* message, const TraceFileReader& reader, ValueRead status) {
    if (status == ValueRead::end_of_input) return fault_at_end(message, reader);
    return fault_at_line(message, TraceFileLine{reader.line_number, reader.line});
}

// True when a point's frequency (MHz) is within the layer's upper bound: foE
// plus the margin for E, the critical frequency itself for F1 and F2.
bool below_layer_top(Layer layer, float frequency, float critical_frequency) {
    if (layer == Layer::e) return double(frequency) <= double(critical_frequency) + double(frequency_margin);
    return frequency <= critical_frequency;
}

// Sets every point of a layer's capacity to 0.0. The reading below sets only
// the points it counts, so where the trace holds its capacity and its count
// the points beyond the count are 0.0 already and only those counted are
// cleared.
void clear_points(LayerTrace& trace, int capacity) {
    const bool counted_only = trace.points.size() == static_cast<std::size_t>(capacity) && trace.point_count >= 0 &&
                              trace.point_count <= capacity;
    if (counted_only) {
        std::fill_n(trace.points.begin(), trace.point_count, TracePoint{});
    } else {
        trace.points.assign(static_cast<std::size_t>(capacity), TracePoint{});
    }
    trace.point_count = 0;
}

// Reads a layer: its critical frequency (foE rounded to 0.001 MHz, foF1 and
// foF2 snapped) and its trace points, each snapped, until a line that is not
// a number.
//
//   reader          in/out  positioned before the critical-frequency line
//   layer           the layer to read
//   ionogram        out     the layer's critical frequency (MHz) and trace
//                           (MHz, km), every capacity entry cleared first
//   frequency_step  in/out  the ionogram's grid steps (MHz, km)
//   height_step     in/out
//   lines           out     the critical-frequency line and the first point
//                           that fails a point check (more points than the
//                           layer holds, above the layer's top, not above the
//                           point before, a height that the record cannot
//                           show, or a first frequency that the record holds
//                           and cannot show)
//
// Returns the fault when a read ended the ionogram; none when the layer was
// read. Points beyond the capacity are read to the end of the trace but not
// kept.
std::optional<DataFault> read_layer(TraceFileReader& reader, Layer layer, IonogramRecord& ionogram,
                                    float& frequency_step, float& height_step, LayerLines& lines) {
    LayerTrace& trace = layer_trace(ionogram, layer);
    float critical_frequency = 0.0f;
    int value_line = 0;
    const ValueRead status = read_critical_frequency(reader, critical_frequency, value_line);
    if (status != ValueRead::ok) return fault_of_read(layer_facts(layer).critical_frequency_error, reader, status);
    lines.critical_frequency = reader.value_line;
    lines.first_bad_point = TraceFileLine{};
    if (layer == Layer::e) {
        critical_frequency = round_to_thousandth(critical_frequency);
    } else {
        float no_height = 0.0f;
        snap_trace_point(critical_frequency, no_height, frequency_step, height_step);
    }
    trace.critical_frequency = critical_frequency;

    const int capacity = layer_facts(layer).capacity;
    clear_points(trace, capacity);
    int points_read = 0;
    float previous_frequency = 0.0f;
    for (;;) {
        TracePoint point;
        int frequency_line = 0;
        const ValueRead point_status = read_trace_point(reader, point, frequency_line);
        if (point_status == ValueRead::unreadable) return std::nullopt;
        if (point_status == ValueRead::end_of_input) return fault_at_end(layer_facts(layer).trace_error, reader);
        ++points_read;
        if (lines.first_bad_point.number != 0) continue;
        if (points_read > capacity) {
            lines.first_bad_point = reader.value_line;
            continue;
        }
        const SnappedPoint snapped =
            snapped_trace_point(point.frequency, point.virtual_height, frequency_step, height_step);
        point = TracePoint{snapped.frequency, snapped.virtual_height};
        trace.points[static_cast<std::size_t>(trace.point_count)] = point;
        ++trace.point_count;
        const bool rising = points_read == 1 || point.frequency > previous_frequency;
        const bool frequency_fits =
            points_read > 1 || !holds_first_frequency(layer, ionogram) || scaled_value_fits_record(point.frequency);
        if (!rising || !below_layer_top(layer, point.frequency, critical_frequency) ||
            !height_fits_record(layer, point.virtual_height) || !frequency_fits) {
            lines.first_bad_point = reader.value_line;
        }
        previous_frequency = point.frequency;
    }
}

// Checks a layer once it is read: its critical frequency against the layers
// below (foE at least 0.3 MHz; foF1 and foF2 more than the margin above every
// observed layer below) and, when the record holds it, against its field;
// then its points in order.
//
// Returns the fault when the layer fails, none when it passes.
std::optional<DataFault> check_layer(Layer layer, const IonogramRecord& ionogram, const LayerLines& lines) {
    const float foe = ionogram.e_layer.critical_frequency;
    const float fof1 = ionogram.f1_layer.critical_frequency;
    const float critical_frequency = layer_trace(ionogram, layer).critical_frequency;
    bool critical_frequency_passes = true;
    if (layer == Layer::e) {
        critical_frequency_passes = foe >= lowest_foe;
    } else {
        if (foe != no_critical_frequency && !(double(foe) + double(frequency_margin) < double(critical_frequency))) {
            critical_frequency_passes = false;
        }
        if (layer == Layer::f2 && fof1 != no_critical_frequency &&
            !(double(fof1) + double(frequency_margin) < double(critical_frequency))) {
            critical_frequency_passes = false;
        }
    }
    if (holds_critical_frequency(layer, ionogram) && !scaled_value_fits_record(critical_frequency)) {
        critical_frequency_passes = false;
    }
    if (!critical_frequency_passes) {
        return fault_at_line(layer_facts(layer).critical_frequency_error, lines.critical_frequency);
    }
    if (lines.first_bad_point.number != 0) return fault_at_line(layer_facts(layer).trace_error, lines.first_bad_point);
    return std::nullopt;
}

// Checks each layer's grid, which depends on the ionogram's finest step and
// so is known only once the ionogram is read: its points must belong to an
// observed layer (under 99.0 a grid would reach up to 99 MHz and mean
// nothing, so it is refused even where it would happen to fit), its size
// must fit the record, and so must its counts and frequencies.
//
// Returns the fault of the first layer that fails, E first, or none. The
// fault of a grid larger than its record says so in plain words in its
// explanation.
std::optional<DataFault> check_grids(const IonogramRecord& ionogram, float frequency_step,
                                     const LayerLines (&lines)[3]) {
    for (const Layer layer : layers_upward) {
        const LayerTrace& trace = layer_trace(ionogram, layer);
        const bool points_without_layer = trace.critical_frequency == no_critical_frequency && trace.point_count > 0;
        const bool too_large = !points_without_layer && !grid_fits(layer, ionogram, frequency_step);
        if (points_without_layer || too_large || !grid_fits_record(layer, ionogram, frequency_step)) {
            const LayerFacts& facts = layer_facts(layer);
            const TraceFileLine& line = lines[static_cast<std::size_t>(layer)].critical_frequency;
            DataFault fault = fault_at_line(facts.trace_error, line);
            if (too_large) {
                fault.explanation = std::string("its ") + facts.name + " grid needs " +
                                    std::to_string(grid_frequency_count(layer, ionogram, frequency_step)) +
                                    " frequencies and a PRX record holds " + std::to_string(facts.grid_capacity) +
                                    ".";
            }
            return fault;
        }
    }
    return std::nullopt;
}

// How the reading of one ionogram ended.
enum class IonogramEnd { checked, end_of_data, refused };

// What the reading of one ionogram found.
struct IonogramRead {
    IonogramEnd end = IonogramEnd::checked;
    DataFault fault;  // when refused: why
};

// The reading of an ionogram refused with `fault`.
IonogramRead refused_ionogram(DataFault fault) { return IonogramRead{IonogramEnd::refused, std::move(fault)}; }

// Reads one ionogram from its time line on and makes every check on it, in
// the order of the file: the time line and its date, each layer with its
// points, then the predictions, then the grids.
//
//   reader          in/out  positioned before the time line
//   constants_line  in      the station constants line, named when the
//                           predictions it drives do not fit the record
//   records         in/out  station: in; ionogram, grid steps and predictions:
//                           out (MHz, km; foE rounded to 0.001, all other
//                           frequencies snapped); coefficients: the foF2 store
//   full_year       out     the widened year of the date
//   day_of_year     out
//   on_time         in      when set, called with the time as soon as it is read
//
// Returns checked when the ionogram passed everything and its record fits;
// end_of_data at the end of the file, or at a failed date with year 0, where
// an ionogram may begin; refused, with the fault, at the first check that fails.
IonogramRead read_ionogram(TraceFileReader& reader, const TraceFileLine& constants_line, RunRecords& records,
                           std::int16_t& full_year, std::int16_t& day_of_year, const TimeObserver& on_time) {
    const StationConstants& station = records.station;
    IonogramRecord& ionogram = records.ionogram;
    const ValueRead time_status = read_time_line(reader, ionogram.time);
    if (time_status == ValueRead::end_of_input) return IonogramRead{IonogramEnd::end_of_data, {}};
    if (time_status == ValueRead::unreadable) {
        return refused_ionogram(fault_at_line(date_or_time_error, reader.value_line));
    }
    if (on_time) on_time(ionogram.time);
    const CheckedDate date = check_observation_date(ionogram.time.year, ionogram.time.month, ionogram.time.day);
    full_year = date.full_year;
    if (date.check != DateCheck::valid) {
        // A blank or all-zero time line after the last ionogram ends the data.
        if (ionogram.time.year == 0) return IonogramRead{IonogramEnd::end_of_data, {}};
        // The time line is still the reader's value line: nothing was read since.
        return refused_ionogram(fault_at_line(date_or_time_error, reader.value_line));
    }
    day_of_year = date.day_of_year;

    records.frequency_step = unset_grid_step;
    records.height_step = unset_grid_step;
    LayerLines lines[3];
    for (const Layer layer : layers_upward) {
        LayerLines& layer_lines = lines[static_cast<std::size_t>(layer)];
        std::optional<DataFault> fault =
            read_layer(reader, layer, ionogram, records.frequency_step, records.height_step, layer_lines);
        if (!fault) fault = check_layer(layer, ionogram, layer_lines);
        if (fault) return refused_ionogram(std::move(*fault));
    }

    if (records.fof2_wanted) {
        predict_critical_frequencies(station.latitude, station.longitude, full_year, day_of_year, ionogram.time.hour,
                                     ionogram.time.minute, ionogram.time.second, station.sunspot_number,
                                     records.coefficients, records.predictions);
    } else {
        predict_foe_and_fof1(station.latitude, station.longitude, full_year, day_of_year, ionogram.time.hour,
                             ionogram.time.minute, ionogram.time.second, station.sunspot_number,
                             records.coefficients, records.predictions);
    }
    // The station values drive the predictions.
    if (!predictions_fit_record(records.predictions)) {
        return refused_ionogram(fault_at_line(station_constants_error, constants_line));
    }
    std::optional<DataFault> grid_fault = check_grids(ionogram, records.frequency_step, lines);
    if (grid_fault) return refused_ionogram(std::move(*grid_fault));
    return IonogramRead{IonogramEnd::checked, {}};
}

ConversionOutcome fatal_outcome(int records_written, const DataFault& fault) {
    ConversionOutcome outcome;
    outcome.records_written = records_written;
    outcome.fault = fault;
    return outcome;
}

// convert_trace_part with the records on their way to the PRX file in
// prx_output (nullptr: nothing is written); the caller writes what still waits.
ConversionOutcome convert_records(TraceFileReader& reader, const TraceFileLine& constants_line,
                                  PrxOutput* prx_output, RunRecords& records, const IonogramObserver& on_ionogram,
                                  const TimeObserver& on_time, const RecordObserver& on_record) {
    ConversionOutcome outcome;
    for (;;) {
        std::int16_t full_year = 0;
        std::int16_t day_of_year = 0;
        const IonogramRead read = read_ionogram(reader, constants_line, records, full_year, day_of_year, on_time);
        if (read.end == IonogramEnd::end_of_data) return outcome;
        if (read.end == IonogramEnd::refused) return fatal_outcome(outcome.records_written, read.fault);

        if (on_ionogram) on_ionogram(records.ionogram, records.predictions);
        build_prx_record(records.prx_record, records.ionogram, full_year, day_of_year, records.frequency_step,
                         records.predictions);
        if (prx_output != nullptr) append_prx_record(*prx_output, records.prx_record);
        ++outcome.records_written;
        if (on_record) on_record(records.prx_record);
    }
}

}  // namespace

std::string trace_file_line_record(const DataFault& fault) {
    if (fault.at_end_of_file) return " The trace data file ends after line " + std::to_string(fault.line_number) + ".";
    return " " + describe_trace_file_line(TraceFileLine{fault.line_number, fault.line_text});
}

std::optional<ConversionOutcome> read_station_lines(TraceFileReader& reader, RunRecords& records,
                                                    TraceFileLine& constants_line) {
    StationConstants& station = records.station;
    if (!read_station_name_line(reader, station.station_name)) return ConversionOutcome{};
    if (!station_line_fits_record(station.station_name)) {
        return fatal_outcome(0, fault_at_line(station_name_error, reader.value_line));
    }
    const ValueRead constants_status = read_station_constants_line(reader, station);
    if (constants_status == ValueRead::end_of_input) return ConversionOutcome{};
    constants_line = reader.value_line;
    if (constants_status == ValueRead::unreadable || !station_values_fit_record(station) ||
        !station_can_exist(station)) {
        return fatal_outcome(0, fault_at_line(station_constants_error, constants_line));
    }
    init_prx_record(records.prx_record, station);
    return std::nullopt;
}

ConversionOutcome convert_trace_part(TraceFileReader& reader, const TraceFileLine& constants_line,
                                     std::ostream* prx_file, RunRecords& records, const IonogramObserver& on_ionogram,
                                     const TimeObserver& on_time, const RecordObserver& on_record,
                                     std::size_t write_size) {
    if (prx_file == nullptr) {
        return convert_records(reader, constants_line, nullptr, records, on_ionogram, on_time, on_record);
    }
    PrxOutput prx_output{*prx_file, records.prx_field_texts, write_size};
    ConversionOutcome outcome;
    try {
        outcome = convert_records(reader, constants_line, &prx_output, records, on_ionogram, on_time, on_record);
    } catch (const PrxWriteError&) {
        throw;
    } catch (...) {
        // Whatever ends the run, every record before it stays in the file.
        try {
            flush_prx_output(prx_output);
        } catch (const PrxWriteError&) {
            // The failure that ends the run is the one to report.
        }
        throw;
    }
    flush_prx_output(prx_output);
    return outcome;
}

ConversionOutcome convert_trace_stream(std::istream& trace_file, std::ostream* prx_file, RunRecords& records,
                                       const IonogramObserver& on_ionogram, const TimeObserver& on_time,
                                       const RecordObserver& on_record) {
    // The conversion is the stream's only reader.
    TraceFileReader reader{trace_file};
    reader.read_ahead = true;
    TraceFileLine constants_line;
    if (std::optional<ConversionOutcome> ended = read_station_lines(reader, records, constants_line)) return *ended;
    return convert_trace_part(reader, constants_line, prx_file, records, on_ionogram, on_time, on_record);
}

std::optional<DataFault> check_ionogram_block(std::istream& block, const StationConstants& station,
                                              const Fof2CoefficientStore& coefficients) {
    RunRecords records;
    records.station = station;
    records.coefficients = coefficients;
    TraceFileReader reader{block};
    const TraceFileLine constants_line{station_constants_line_number, ""};
    std::int16_t full_year = 0;
    std::int16_t day_of_year = 0;
    IonogramRead read = read_ionogram(reader, constants_line, records, full_year, day_of_year, {});
    if (read.end == IonogramEnd::refused) return std::move(read.fault);
    return std::nullopt;
}

}  // namespace tracekit
