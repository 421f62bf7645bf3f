// OPTION 1's check of an entered ionogram and the text of its note.
#include "entry/ionogram_check.hpp"

#include <optional>
#include <sstream>

#include "conversion/trace_conversion.hpp"

namespace tracekit {

Refusal check_entered_ionogram(const std::string& block, const StationConstants& station,
                               const Fof2CoefficientStore& coefficients) {
    std::istringstream lines(block);
    const std::optional<DataFault> fault = check_ionogram_block(lines, station, coefficients);
    if (!fault) return std::nullopt;
    const std::string opening = " NOTE: OPTION 1 cannot convert this ionogram: ";
    return refuse(opening + (fault->explanation.empty() ? fault->message.substr(1) : fault->explanation));
}

}  // namespace tracekit
