// The rules of an ionogram's observation time, and the predictions that the
// layers' rules use once the time is accepted.
#pragma once

#include <optional>

#include "entry/refusal.hpp"
#include "formats/trace_records.hpp"
#include "models/prediction.hpp"
#include "models/prediction_set.hpp"

namespace tracekit {

// Checks a typed observation time: the date by the calendar (month 1 to 12,
// the day within its month, 29 February only in a leap year), then every one
// of the six values against its I5 field of the time line (-999 to 9999).
// Hour, minute and second have no range of their own.
//
//   time  in  UT, the year as typed (two or four digits)
//
// Returns the refusal; the dialogue follows each with "Please input again.".
Refusal refuse_observation_time(const ObservationTime& time);

// Predicts foE, foF1 and foF2 for an accepted observation time at the station.
//
//   station       in      latitude, longitude (degrees) and sunspot number
//   time          in      a time that refuse_observation_time accepts
//   coefficients  in/out  the foF2 store of the run
//   predictions   out     MHz; predicted_foe is foEp of the layers' rules
//
// Throws CoefficientFileError for a malformed coefficient file.
void predict_for_observation_time(const StationConstants& station, const ObservationTime& time,
                                  Fof2CoefficientStore& coefficients, PredictionSet& predictions);

// The predictions that the dialogue shows for reference, MHz.
struct ShownPredictions {
    float foe = 0.0f;
    std::optional<float> fof1;  // none (NONE shown) unless it lies above foE and below 99.0
    std::optional<float> fof2;  // none (not shown) until a foF2 prediction exists
};

// Which of an ionogram's predictions are shown, and their values.
ShownPredictions shown_predictions(const PredictionSet& predictions);

}  // namespace tracekit
