// OPTION 1's check of an entered ionogram and the text of its note.
#include "entry/ionogram_check.hpp"

#include <optional>
#include <sstream>

#include "conversion/trace_conversion.hpp"

namespace tracekit {

Refusal check_entered_ionogram(const std::string& block, const StationConstants& station,
                               const Fof2CoefficientStore& coefficients) {
    std::istringstream lines(block);
    const std::optional<IonogramFault> fault = check_ionogram_block(lines, station, coefficients);
    if (!fault) return std::nullopt;
    const std::string opening = " NOTE: OPTION 1 cannot convert this ionogram: ";
    if (!fault->grid_too_large) return opening + std::string(fault->message).substr(1);
    const LayerFacts& facts = layer_facts(fault->layer);
    return opening + "its " + facts.name + " grid needs " + std::to_string(fault->grid_frequencies) +
           " frequencies and a PRX record holds " + std::to_string(facts.grid_capacity) + ".";
}

}  // namespace tracekit
