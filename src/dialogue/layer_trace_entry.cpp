// OPTION 0, one layer: its questions, echoes and repeats, and the lines it writes.
#include "dialogue/layer_trace_entry.hpp"

#include <string>
#include <vector>

#include "entry/layer_rules.hpp"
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

// Asks for the critical frequency until the entry rules accept it, and
// stores it in the ionogram.
//
// Returns it in MHz as the file will hold it (see accept_critical_frequency).
float ask_critical_frequency(Layer layer, IonogramRecord& ionogram, const PredictionSet& predictions,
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
        float typed = 0.0f;
        if (!read_reals_or_refuse(console, 1, &typed, texts.prompt)) continue;
        const CriticalFrequencyStep step =
            accept_critical_frequency(layer, typed, ionogram, predictions, frequency_step, height_step);
        if (!step.refusal) return step.value;
        write_record(console, step.refusal->message);
    }
}

// The text of the prompt, and of the echo's start, of point n.
std::string point_label(int n) { return "N=" + format_integer(n, 3) + ",   f(MHz),h'(km) = "; }

// Asks for the trace points of a layer whose critical frequency is accepted
// and written, and writes each accepted point and the end line.
void enter_trace_points(Layer layer, IonogramRecord& ionogram, float& frequency_step, float& height_step,
                        Console& console, std::ostream& trace_file) {
    const LayerTexts& texts = texts_of(layer);
    for (int n = 1;; ++n) {
        if (n == 1) {
            write_prompt(console, texts.end_hint);
            write_record(console, end_hint_continuation);
        }
        PointStep step;
        for (;;) {
            const std::string prompt = " " + point_label(n);
            write_prompt(console, prompt);
            float values[2] = {0.0f, 0.0f};
            const ValueRead status = read_real_answers(console, 2, values);
            // Any word is the operator's end of the trace, and so is the end of
            // the input: the trace is whole in the file, and the next question
            // ends the run.
            if (status != ValueRead::ok) {
                write_end_line(trace_file);
                return;
            }
            step = accept_point(layer, TracePoint{values[0], values[1]}, ionogram, frequency_step, height_step);
            write_record(console, "      Read as: " + point_label(n) + format_fixed(step.point.frequency, 9, 3) +
                                      format_fixed(step.point.virtual_height, 9, 3));
            if (!step.refusal) break;
            write_record(console, step.refusal->message);
        }
        write_trace_point_line(trace_file, step.point);
        if (step.end != TraceEnd::open) {
            write_end_line(trace_file);
            if (step.end == TraceEnd::full) write_record(console, trace_full_note);
            return;
        }
    }
}

}  // namespace

bool read_reals_or_refuse(Console& console, int count, float* values, std::string_view question) {
    std::vector<float> read(static_cast<std::size_t>(count), 0.0f);
    const ValueRead status = read_real_answers(console, count, read.data());
    if (status == ValueRead::end_of_input) throw EndOfInputError(end_of_input_message(question));
    if (status == ValueRead::unreadable) {
        write_record(console, unreadable_answer_message);
        return false;
    }
    for (int k = 0; k < count; ++k) values[k] = read[static_cast<std::size_t>(k)];
    return true;
}

void enter_layer_trace(Layer layer, IonogramRecord& ionogram, PredictionSet& predictions, float& frequency_step,
                       float& height_step, Console& console, std::ostream& trace_file) {
    write_empty_line(console);
    write_record(console, texts_of(layer).header);
    const float critical_frequency =
        ask_critical_frequency(layer, ionogram, predictions, frequency_step, height_step, console);
    if (critical_frequency == no_critical_frequency) {
        write_critical_frequency_line(trace_file, critical_frequency);
        write_end_line(trace_file);
        return;
    }
    write_record(console, std::string(texts_of(layer).echo) + format_fixed(critical_frequency, 9, 3));
    write_critical_frequency_line(trace_file, critical_frequency);
    enter_trace_points(layer, ionogram, frequency_step, height_step, console, trace_file);
}

}  // namespace tracekit
