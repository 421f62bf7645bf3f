#include "dialogue/layer_trace_entry.hpp"

#include <cmath>
#include <string>
#include <vector>

#include "checks/grid_snapping.hpp"
#include "checks/rounding.hpp"
#include "conversion/layer_limits.hpp"
#include "conversion/prx_record.hpp"
#include "formats/number_layout.hpp"
#include "formats/trace_file.hpp"

namespace tracekit {

namespace {

// The texts of one layer's dialogue, as stored.
struct LayerTexts {
    const char* header;
    const char* hint;               // a prompt when hint_continuation completes its line
    const char* hint_continuation;  // nullptr when the hint is a record of its own
    const char* prompt;
    const char* echo;
    const char* end_hint;           // a prompt, completed by end_hint_continuation
};

constexpr const char* end_hint_continuation = "please enter 'END' or 'end'.";
constexpr const char* trace_full_note = " NOTE: No more points fit into this trace; it ends here.";
constexpr const char* height_message = " ERROR: A PRX record holds virtual heights from -99 to 999 km only!";

// Indexed by layer.
const LayerTexts layer_texts[] = {
    {
        " INPUT E-Trace data:",
        " If you can scale, input your scaled foE value;",
        " otherwise, input foE=99.0.",
        " foE (in MHz) = ",
        " Read as: foE=",
        " If no E-trace or all the data have been input, ",
    },
    {
        " INPUT F1-Trace data:",
        " If no F1 layer observed, input foF1=99.0",
        nullptr,
        " foF1 (in MHz) = ",
        " Read as: foF1=",
        " If you have input all the F1-trace data, ",
    },
    {
        " INPUT F2-Trace data:",
        " If you cannot scale F2-trace, input foF2=99.0",
        nullptr,
        " foF2 (in MHz) = ",
        " Read as: foF2=",
        " If you have input all the F2-trace data, ",
    },
};

const LayerTexts& texts_of(Layer layer) { return layer_texts[static_cast<std::size_t>(layer)]; }

// Snaps a typed point onto the grid and rounds to 0.001 what the snapping
// leaves alone (a frequency not above 0 and its height, or a height not above
// 0), so that every check sees the value that the file will hold and that
// OPTION 1 reads back. Snapped values stay as they are.
//
//   point           in/out  MHz and km, as typed
//   frequency_step  in/out  the ionogram's grid steps
//   height_step     in/out
void snap_or_round_trace_point(TracePoint& point, float& frequency_step, float& height_step) {
    const bool frequency_snapped = point.frequency > 0.0f;
    const bool height_snapped = frequency_snapped && point.virtual_height > 0.0f;
    snap_trace_point(point.frequency, point.virtual_height, frequency_step, height_step);
    if (!frequency_snapped) point.frequency = round_to_thousandth(point.frequency);
    if (!height_snapped) point.virtual_height = round_to_thousandth(point.virtual_height);
}

// True when frequency (MHz) lies above reference + frequency_margin, the sum
// formed in double from the single-precision values.
bool above_with_margin(float frequency, float reference) {
    return static_cast<double>(frequency) > static_cast<double>(reference) + static_cast<double>(frequency_margin);
}

// True when two frequencies (MHz) lie less than frequency_margin apart.
bool equal_within_margin(float first, float second) {
    return std::fabs(static_cast<double>(first) - static_cast<double>(second)) < static_cast<double>(frequency_margin);
}

// Checks a critical frequency against the layer's rules, in their order.
//
//   value  in  MHz: foE as typed, foF1 and foF2 snapped; never 99.0
//
// Returns the message of the first rule that refuses it, or nullptr.
const char* refuse_critical_frequency(Layer layer, float value, const IonogramRecord& ionogram,
                                      const PredictionSet& predictions) {
    const float foe = ionogram.e_layer.critical_frequency;
    const float fof1 = ionogram.f1_layer.critical_frequency;
    const float foep = predictions.predicted_foe;
    if (layer == Layer::e) {
        if (value <= lowest_foe || value > highest_foe) return " ERROR: Your specified foE is not reasonable!";
        return nullptr;
    }
    if (layer == Layer::f1) {
        if (foe != no_critical_frequency && !above_with_margin(value, foe)) {
            return " ERROR: Your specified foF1 should be larger than foE!";
        }
        if (foe == no_critical_frequency && !above_with_margin(value, foep)) {
            return " ERROR: Your specified foF1 should be larger than foEp!";
        }
        if (value >= fof1_limit) return " ERROR: Your specified foF1 is too large!";
        return nullptr;
    }
    if (foe != no_critical_frequency && !above_with_margin(value, foe)) {
        return " ERROR: Your specified foF2 should be larger than foE!";
    }
    if (foe == no_critical_frequency && !above_with_margin(value, foep)) {
        return " ERROR: Your specified foF2 should be larger than foEp!";
    }
    if (fof1 != no_critical_frequency && value <= fof1) return " ERROR: Your specified foF2 should be larger than foF1!";
    return nullptr;
}

// Checks snapped point n of a layer against the layer's rules, in their order.
//
//   frequency  in  MHz, snapped
//   n          in  the point's number, from 1; points 1 to n - 1 are in the trace
//
// Returns the message of the first rule that refuses it, or nullptr.
const char* refuse_point(Layer layer, float frequency, int n, const IonogramRecord& ionogram) {
    const float foe = ionogram.e_layer.critical_frequency;
    const float fof1 = ionogram.f1_layer.critical_frequency;
    const float fof2 = ionogram.f2_layer.critical_frequency;
    const LayerTrace& trace = layer_trace(ionogram, layer);
    const bool not_increasing =
        n > 1 && trace.points[static_cast<std::size_t>(n - 2)].frequency >= frequency;
    constexpr const char* increasing_message = " ERROR: Your specified frequency should be increasing!";
    if (layer == Layer::e) {
        if (not_increasing) return increasing_message;
        if (above_with_margin(frequency, foe)) return " ERROR: Your specified frequency should be no larger than foE!";
        return nullptr;
    }
    if (layer == Layer::f1) {
        if (foe != no_critical_frequency && !above_with_margin(frequency, foe)) {
            return " ERROR: Your specified frequency should be larger than foE!";
        }
        if (frequency > fof1) return " ERROR: Your specified frequency should be no larger than foF1!";
        if (not_increasing) return increasing_message;
        return nullptr;
    }
    if (foe != no_critical_frequency && !above_with_margin(frequency, foe)) {
        return "  ERROR: Your specified frequency should be larger than foE!";
    }
    if (fof1 != no_critical_frequency && !above_with_margin(frequency, fof1)) {
        return "  ERROR: Your specified frequency should be larger than foF1!";
    }
    if (frequency > fof2) return " ERROR: Your specified frequency should be no larger than foF2!";
    if (not_increasing) return increasing_message;
    return nullptr;
}

// True when an accepted point (MHz, snapped) at this frequency ends the
// layer's trace: it is the critical frequency, for E within the margin,
// since foE is rounded to 0.001 and not snapped.
bool ends_trace(Layer layer, float frequency, float critical_frequency) {
    if (layer == Layer::e) return equal_within_margin(frequency, critical_frequency);
    return frequency == critical_frequency;
}

// Asks for the critical frequency until it passes the layer's rules and fits
// the trace data file.
//
// Returns it in MHz as the file will hold it: 99.0, or foE rounded to 0.001
// (its range is checked before the rounding), or foF1/foF2 snapped (rounded
// to 0.001 when not above 0). The grid steps are lowered by the snapping of
// foF1 and foF2.
float ask_critical_frequency(Layer layer, const IonogramRecord& ionogram, const PredictionSet& predictions,
                             float& frequency_step, float& height_step, Console& console) {
    const LayerTexts& texts = texts_of(layer);
    for (;;) {
        if (texts.hint_continuation != nullptr) {
            write_prompt(console, texts.hint);
            write_record(console, texts.hint_continuation);
        } else {
            write_record(console, texts.hint);
        }
        write_prompt(console, texts.prompt);
        float value = 0.0f;
        if (!read_reals_or_refuse(console, 1, &value, texts.prompt)) continue;
        if (layer != Layer::e) {
            TracePoint no_point{value, 0.0f};
            snap_or_round_trace_point(no_point, frequency_step, height_step);
            value = no_point.frequency;
        }
        if (value == no_critical_frequency) return value;
        const char* refusal = refuse_critical_frequency(layer, value, ionogram, predictions);
        // foE is rounded only once its range is known to be right.
        if (refusal == nullptr && layer == Layer::e) value = round_to_thousandth(value);
        if (refusal == nullptr && !fits_real_field(value)) refusal = unfit_value_message;
        if (refusal == nullptr) return value;
        write_record(console, refusal);
    }
}

// The text of the prompt, and of the echo's start, of point n.
std::string point_label(int n) { return "N=" + format_integer(n, 3) + ",   f(MHz),h'(km) = "; }

// Asks for the trace points of a layer whose critical frequency is accepted
// and written, and writes each accepted point and the end line.
void enter_trace_points(Layer layer, IonogramRecord& ionogram, float& frequency_step, float& height_step,
                        Console& console, std::ostream& trace_file) {
    const LayerTexts& texts = texts_of(layer);
    LayerTrace& trace = layer_trace(ionogram, layer);
    const int capacity = layer_facts(layer).capacity;
    for (int n = 1;; ++n) {
        if (n == 1) {
            write_prompt(console, texts.end_hint);
            write_record(console, end_hint_continuation);
        }
        TracePoint point;
        for (;;) {
            const std::string prompt = " " + point_label(n);
            write_prompt(console, prompt);
            float values[2] = {0.0f, 0.0f};
            const ReadStatus status = read_real_answers(console, 2, values);
            // The end of the input is not the operator's word: the trace stays
            // open in the file, so a continued session enters the ionogram again.
            if (status == ReadStatus::end_of_input) throw EndOfInputError(end_of_input_message(prompt));
            // Any word is the operator's end of the trace.
            if (status == ReadStatus::unreadable) {
                write_end_line(trace_file);
                return;
            }
            point.frequency = values[0];
            point.virtual_height = values[1];
            snap_or_round_trace_point(point, frequency_step, height_step);
            write_record(console, "      Read as: " + point_label(n) + format_fixed(point.frequency, 9, 3) +
                                      format_fixed(point.virtual_height, 9, 3));
            const char* refusal = refuse_point(layer, point.frequency, n, ionogram);
            if (refusal == nullptr && !height_fits_record(layer, point.virtual_height)) refusal = height_message;
            if (refusal == nullptr && !(fits_real_field(point.frequency) && fits_real_field(point.virtual_height))) {
                refusal = unfit_value_message;
            }
            if (refusal == nullptr) break;
            write_record(console, refusal);
        }
        write_trace_point_line(trace_file, point);
        trace.points[static_cast<std::size_t>(n - 1)] = point;
        trace.point_count = n;
        if (ends_trace(layer, point.frequency, trace.critical_frequency)) {
            write_end_line(trace_file);
            return;
        }
        if (n == capacity) {
            write_end_line(trace_file);
            write_record(console, trace_full_note);
            return;
        }
    }
}

}  // namespace

bool read_reals_or_refuse(Console& console, int count, float* values, std::string_view question) {
    std::vector<float> read(static_cast<std::size_t>(count), 0.0f);
    const ReadStatus status = read_real_answers(console, count, read.data());
    if (status == ReadStatus::end_of_input) throw EndOfInputError(end_of_input_message(question));
    if (status == ReadStatus::unreadable) {
        write_record(console, unreadable_answer_message);
        return false;
    }
    for (int k = 0; k < count; ++k) values[k] = read[static_cast<std::size_t>(k)];
    return true;
}

void enter_layer_trace(Layer layer, IonogramRecord& ionogram, PredictionSet& predictions, float& frequency_step,
                       float& height_step, Console& console, std::ostream& trace_file) {
    LayerTrace& trace = layer_trace(ionogram, layer);
    trace = empty_layer_trace(layer);
    write_empty_line(console);
    write_record(console, texts_of(layer).header);
    float critical_frequency =
        ask_critical_frequency(layer, ionogram, predictions, frequency_step, height_step, console);
    if (critical_frequency == no_critical_frequency) {
        trace.critical_frequency = critical_frequency;
        write_critical_frequency_line(trace_file, critical_frequency);
        write_end_line(trace_file);
        return;
    }
    trace.critical_frequency = critical_frequency;
    write_record(console, std::string(texts_of(layer).echo) + format_fixed(critical_frequency, 9, 3));
    write_critical_frequency_line(trace_file, critical_frequency);
    enter_trace_points(layer, ionogram, frequency_step, height_step, console, trace_file);
}

}  // namespace tracekit
