// OPTION 0, second stage: the time question, the predictions shown, the three layers and the more-ionograms question.
#include "dialogue/ionogram_entry.hpp"

#include <cstdint>
#include <ostream>
#include <streambuf>
#include <string>

#include "checks/grid_snapping.hpp"
#include "dialogue/layer_trace_entry.hpp"
#include "entry/ionogram_check.hpp"
#include "entry/time_rules.hpp"
#include "formats/number_layout.hpp"
#include "formats/trace_file.hpp"

namespace tracekit {

namespace {

constexpr const char* time_prompt = "                    YYYY,MM,DD,HH,MM,SS= ";
constexpr const char* more_question = " Do you want to input more ionograms from the same station?";
constexpr const char* more_prompt = " (Y/N): ";

const char* const grid_note[] = {
    "    Next you are going to input trace point data",
    " with two real numbers which are frequency in MHz",
    " & virtual height in km. The scaled trace points",
    " need not be evenly spaced.",
    "    NOTE that your scaled trace points will be",
    " read as if they were located on one of the ",
    " following three grid lines:",
    "   (1) 0.100MHz, 1km",
    "   (2) 0.050MHz, 1km",
    "   (3) 0.025MHz, 1km",
    " For example,if you input a trace point",
    " (1.371,95.5), the Program will read it as",
    " (1.375,96.0) and the grid (0.025MHz,1km) will",
    " be taken for the related ionogram.",
};

// Asks for the observation time until it is six integers that the entry
// rules accept.
//
// Returns the time as typed (UT; year with two or four digits).
ObservationTime ask_observation_time(Console& console) {
    for (;;) {
        write_empty_line(console);
        write_record(console, " INPUT Observation Time - the Universal Time.");
        write_record(console, " (YEAR,MONTH,DATE,UT-HOUR,MINUTE,SECOND):");
        write_prompt(console, time_prompt);
        std::int16_t values[6] = {0, 0, 0, 0, 0, 0};
        const ValueRead status = read_integer_answers(console, 6, values);
        if (status == ValueRead::end_of_input) throw EndOfInputError(end_of_input_message(time_prompt));
        if (status == ValueRead::unreadable) {
            write_record(console, unreadable_answer_message);
            continue;
        }
        const ObservationTime time{values[0], values[1], values[2], values[3], values[4], values[5]};
        const Refusal refusal = refuse_observation_time(time);
        if (!refusal) return time;
        write_record(console, refusal->message);
        write_record(console, "        Please input again.");
    }
}

// Shows the predictions of the ionogram (MHz): foE always, foF1 or NONE,
// foF2 only once a foF2 prediction exists.
void show_predictions(Console& console, const PredictionSet& predictions) {
    const ShownPredictions shown = shown_predictions(predictions);
    write_empty_line(console);
    write_record(console, " THE FOLLOWING PREDICTIONS ARE FOR YOUR REFFERENCE ONLY:");
    write_record(console, "     * Predicted foE (MHz) = " + format_fixed(shown.foe, 6, 3) + " *");
    if (shown.fof1) {
        write_record(console, "     *           foF1(MHz) = " + format_fixed(*shown.fof1, 6, 3) + " *");
    } else {
        write_record(console, std::string("     *           foF1(MHz) =  NONE") + "  *");
    }
    if (shown.fof2) write_record(console, "     *           foF2(MHz) = " + format_fixed(*shown.fof2, 6, 3) + " *");
}

// Passes every character on to the trace data file's own buffer and keeps a
// copy of what that buffer took.
class CopyingBuffer : public std::streambuf {
public:
    CopyingBuffer(std::streambuf& file, std::string& copy) : file_(file), copy_(copy) {}

protected:
    int_type overflow(int_type c) override {
        if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
        if (traits_type::eq_int_type(file_.sputc(traits_type::to_char_type(c)), traits_type::eof())) {
            return traits_type::eof();
        }
        copy_ += traits_type::to_char_type(c);
        return c;
    }
    std::streamsize xsputn(const char* text, std::streamsize count) override {
        const std::streamsize taken = file_.sputn(text, count);
        if (taken > 0) copy_.append(text, static_cast<std::size_t>(taken));
        return taken;
    }
    int sync() override { return file_.pubsync(); }

private:
    std::streambuf& file_;
    std::string& copy_;
};

// Asks whether another ionogram of the station follows; true for Y or y.
bool ask_for_more_ionograms(Console& console) {
    write_empty_line(console);
    write_prompt(console, more_question);
    write_prompt(console, more_prompt);
    const std::string answer = read_text_answer(console, 1, std::string(more_question) + more_prompt);
    return answer == "Y" || answer == "y";
}

}  // namespace

void run_ionogram_entry(RunState& state, Console& console) {
    RunRecords& records = state.records;
    do {
        records.ionogram = IonogramRecord{};
        records.ionogram.time = ask_observation_time(console);
        // Every line goes to the file at once; the copy is the ionogram's block.
        std::string block;
        CopyingBuffer copying(*state.trace_output.rdbuf(), block);
        std::ostream trace_file(&copying);
        write_time_line(trace_file, records.ionogram.time);
        predict_for_observation_time(records.station, records.ionogram.time, records.coefficients,
                                     records.predictions);
        write_empty_line(console);
        for (const char* record : grid_note) write_record(console, record);
        records.frequency_step = unset_grid_step;
        records.height_step = unset_grid_step;
        show_predictions(console, records.predictions);
        for (const Layer layer : layers_upward) {
            enter_layer_trace(layer, records.ionogram, records.predictions, records.frequency_step,
                              records.height_step, console, trace_file);
        }
        const Refusal note = check_entered_ionogram(block, records.station, records.coefficients);
        if (note) write_record(console, note->message);
    } while (ask_for_more_ionograms(console));
}

}  // namespace tracekit
