// OPTION 1's check of one ionogram just entered, with the note that says why
// it would not convert.
#pragma once

#include <string>

#include "entry/refusal.hpp"
#include "formats/trace_records.hpp"
#include "models/prediction.hpp"

namespace tracekit {

// Makes OPTION 1's checks of one ionogram, exactly as the conversion makes
// them, on the lines written for it, once its F2 trace has ended. The
// ionogram stays in the file either way: the note tells the operator that it
// needs correcting by hand.
//
//   block         the ionogram's lines, from its time line to the end line of
//                 its F2 trace, each ended by CR LF
//   station       the station constants of the file
//   coefficients  the foF2 store of the run, left as it is
//
// Returns " NOTE: OPTION 1 cannot convert this ionogram: " and OPTION 1's
// message (without its line-control blank), or for a grid that needs more
// frequencies than the record holds, how many it needs and holds; none when
// it converts. Lets CoefficientFileError of the predictions pass.
Refusal check_entered_ionogram(const std::string& block, const StationConstants& station,
                               const Fof2CoefficientStore& coefficients);

}  // namespace tracekit
