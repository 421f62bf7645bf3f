#include "dialogue/ionogram_entry.hpp"

#include <cstdint>
#include <string>

#include "checks/calendar.hpp"
#include "checks/grid_snapping.hpp"
#include "dialogue/layer_trace_entry.hpp"
#include "formats/number_layout.hpp"
#include "formats/trace_file.hpp"
#include "models/prediction.hpp"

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

// Asks for the observation time until it is six integers with a valid date.
//
//   time         out  the values as typed (UT; year with two or four digits)
//   full_year    out  the widened year
//   day_of_year  out  1 for 1 January
void ask_observation_time(Console& console, ObservationTime& time, std::int16_t& full_year,
                          std::int16_t& day_of_year) {
    for (;;) {
        write_empty_line(console);
        write_record(console, " INPUT Observation Time - the Universal Time.");
        write_record(console, " (YEAR,MONTH,DATE,UT-HOUR,MINUTE,SECOND):");
        write_prompt(console, time_prompt);
        std::int16_t values[6] = {0, 0, 0, 0, 0, 0};
        const ReadStatus status = read_integer_answers(console, 6, values);
        if (status == ReadStatus::end_of_input) throw EndOfInputError(end_of_input_message(time_prompt));
        if (status == ReadStatus::unreadable) {
            write_record(console, unreadable_answer_message);
            continue;
        }
        time = ObservationTime{values[0], values[1], values[2], values[3], values[4], values[5]};
        std::int32_t error_code = date_valid;
        check_observation_date(time.year, time.month, time.day, full_year, day_of_year, error_code);
        if (error_code == date_valid) return;
        if (error_code == date_month_out_of_range) {
            write_record(console, " ERROR: MONTH value is not valid!");
        } else if (error_code == date_february_day_too_large) {
            write_record(console, " ERROR: Wrong DATE of Feburuary for a NON-LEAP year!");
        } else {
            write_record(console, " ERROR: Wrong DATE for specified MONTH!");
        }
        write_record(console, "        Please input again.");
    }
}

// Shows the predictions of the ionogram (MHz): foE always, foF1 or NONE,
// foF2 only once a foF2 prediction exists.
void show_predictions(Console& console, const PredictionSet& predictions) {
    write_empty_line(console);
    write_record(console, " THE FOLLOWING PREDICTIONS ARE FOR YOUR REFFERENCE ONLY:");
    write_record(console, "     * Predicted foE (MHz) = " + format_fixed(predictions.predicted_foe, 6, 3) + " *");
    if (predictions.predicted_fof1 > predictions.predicted_foe && predictions.predicted_fof1 < no_critical_frequency) {
        write_record(console, "     *           foF1(MHz) = " + format_fixed(predictions.predicted_fof1, 6, 3) + " *");
    } else {
        write_record(console, std::string("     *           foF1(MHz) =  NONE") + "  *");
    }
    if (predictions.predicted_fof2 > 0.0f) {
        write_record(console, "     *           foF2(MHz) = " + format_fixed(predictions.predicted_fof2, 6, 3) + " *");
    }
}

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
    do {
        state.records.ionogram = IonogramRecord{};
        std::int16_t full_year = 0;
        std::int16_t day_of_year = 0;
        ask_observation_time(console, state.records.ionogram.time, full_year, day_of_year);
        write_time_line(state.trace_output, state.records.ionogram.time);
        const ObservationTime& time = state.records.ionogram.time;
        predict_critical_frequencies(state.records.station.latitude, state.records.station.longitude, full_year, day_of_year,
                                     time.hour, time.minute, time.second, state.records.station.sunspot_number,
                                     state.records.coefficients, state.records.predictions);
        write_empty_line(console);
        for (const char* record : grid_note) write_record(console, record);
        state.records.frequency_step = unset_grid_step;
        state.records.height_step = unset_grid_step;
        show_predictions(console, state.records.predictions);
        for (const Layer layer : {Layer::e, Layer::f1, Layer::f2}) {
            enter_layer_trace(layer, state.records.ionogram, state.records.predictions, state.records.frequency_step, state.records.height_step,
                              console, state.trace_output);
        }
    } while (ask_for_more_ionograms(console));
}

}  // namespace tracekit
