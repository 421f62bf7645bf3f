// The observation time's date and fit rules, and the predictions of an
// accepted time.
#include "entry/time_rules.hpp"

#include <cstdint>

#include "checks/calendar.hpp"
#include "formats/trace_file.hpp"

namespace tracekit {

Refusal refuse_observation_time(const ObservationTime& time) {
    std::int16_t full_year = 0;
    std::int16_t day_of_year = 0;
    std::int32_t error_code = date_valid;
    check_observation_date(time.year, time.month, time.day, full_year, day_of_year, error_code);
    if (error_code == date_month_out_of_range) return " ERROR: MONTH value is not valid!";
    if (error_code == date_february_day_too_large) return " ERROR: Wrong DATE of Feburuary for a NON-LEAP year!";
    if (error_code != date_valid) return " ERROR: Wrong DATE for specified MONTH!";
    for (const std::int16_t value : {time.year, time.month, time.day, time.hour, time.minute, time.second}) {
        if (!fits_integer_field(value)) return unfit_value_message;
    }
    return std::nullopt;
}

void predict_for_observation_time(const StationConstants& station, const ObservationTime& time,
                                  Fof2CoefficientStore& coefficients, PredictionSet& predictions) {
    std::int16_t full_year = 0;
    std::int16_t day_of_year = 0;
    std::int32_t error_code = date_valid;
    check_observation_date(time.year, time.month, time.day, full_year, day_of_year, error_code);
    predict_critical_frequencies(station.latitude, station.longitude, full_year, day_of_year, time.hour, time.minute,
                                 time.second, station.sunspot_number, coefficients, predictions);
}

ShownPredictions shown_predictions(const PredictionSet& predictions) {
    ShownPredictions shown;
    shown.foe = predictions.predicted_foe;
    if (predictions.predicted_fof1 > predictions.predicted_foe && predictions.predicted_fof1 < no_critical_frequency) {
        shown.fof1 = predictions.predicted_fof1;
    }
    if (predictions.predicted_fof2 > 0.0f) shown.fof2 = predictions.predicted_fof2;
    return shown;
}

}  // namespace tracekit
