// The records of a whole run, shared by the dialogue, the command line and the conversion.
#pragma once

#include <memory>
#include <string>

#include "checks/grid_snapping.hpp"
#include "formats/prx_writer.hpp"
#include "formats/trace_records.hpp"
#include "models/prediction.hpp"
#include "models/prediction_set.hpp"

namespace tracekit {

// What the program takes from its environment at start.
struct ProgramSettings {
    std::string ursi_fallback_directory;   // TRACEKIT_URSI_DIR, or empty
    std::string ursi_installed_directory;  // the maps installed with the program, or empty
};

// The records both modes work on: the station, the current ionogram with its
// grid steps and predictions, the foF2 coefficient store and, in OPTION 1, the
// PRX record.
struct RunRecords {
    StationConstants station;
    IonogramRecord ionogram;
    float frequency_step = unset_grid_step;  // the ionogram's grid steps
    float height_step = unset_grid_step;
    PredictionSet predictions;
    Fof2CoefficientStore coefficients;
    PrxRecord prx_record;
    PrxFieldTexts prx_field_texts;  // the texts of the PRX real fields made in the run
    // A PRX record holds the predicted foE and foF1 alone; the foF2 map is
    // evaluated only for a conversion that shows foF2 (the pictures).
    bool fof2_wanted = false;
};

// Points a coefficient store at the map directories of the run, the working
// directory staying the first place looked in, and at the run's map files,
// shared by every store of the run so that each month's map is looked for
// and read once in the run.
inline void use_map_directories(const ProgramSettings& settings, const std::shared_ptr<Fof2MapCache>& maps,
                                Fof2CoefficientStore& store) {
    store.fallback_directory = settings.ursi_fallback_directory;
    store.installed_directory = settings.ursi_installed_directory;
    store.maps = maps;
}

}  // namespace tracekit
