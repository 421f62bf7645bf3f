// The observation time's date and fit rules, and the predictions of an
// accepted time.
#include "entry/time_rules.hpp"

#include <cstdint>

#include "checks/calendar.hpp"
#include "formats/trace_file.hpp"

namespace tracekit {

// Tests a typed time in two stages and, once it is accepted, turns it into predictions and picks
// those worth showing. The date is judged first, so a bad month or day gets its own message before
// any field width is looked at. An hour of 25 passes, while 12345 is refused as too wide.
Refusal refuse_observation_time(const ObservationTime& time) {
    const DateCheck check = check_observation_date(time.year, time.month, time.day).check;
    if (check == DateCheck::month_out_of_range) return refuse(" ERROR: MONTH value is not valid!");
    if (check == DateCheck::february_day_too_large) {
        return refuse(" ERROR: Wrong DATE of Feburuary for a NON-LEAP year!");
    }
    if (check != DateCheck::valid) return refuse(" ERROR: Wrong DATE for specified MONTH!");
    for (const std::int16_t value : {time.year, time.month, time.day, time.hour, time.minute, time.second}) {
        if (!fits_integer_field(value)) return refuse(unfit_value_message);
    }
    return std::nullopt;
}

void predict_for_observation_time(const StationConstants& station, const ObservationTime& time,
                                  Fof2CoefficientStore& coefficients, PredictionSet& predictions) {
    // The check result is not looked at again, as the time must already be accepted; only the full
    // year and the day of the year are taken from it.
    const CheckedDate date = check_observation_date(time.year, time.month, time.day);
    predict_critical_frequencies(station.latitude, station.longitude, date.full_year, date.day_of_year, time.hour,
                                 time.minute, time.second, station.sunspot_number, coefficients, predictions);
}

ShownPredictions shown_predictions(const PredictionSet& predictions) {
    ShownPredictions shown;
    shown.foe = predictions.predicted_foe;
    // With foE at 3.0, a foF1 of 4.2 is shown, but 3.0 or 99.0 leaves it empty.
    if (predictions.predicted_fof1 > predictions.predicted_foe && predictions.predicted_fof1 < no_critical_frequency) {
        shown.fof1 = predictions.predicted_fof1;
    }
    if (predictions.kept_fof2 > 0.0f) shown.fof2 = predictions.kept_fof2;
    return shown;
}

}  // namespace tracekit
