// Screens that many end-to-end tests begin with.
#pragma once

#include <string>

namespace tracekit::testing {

// The screen from the start up to the answered mode prompt. Nothing is
// written for Enter, so what follows the answer comes right after the prompt.
inline const std::string start_screen =
    "\n"
    "\n"
    " \n"
    "you to create your ionogram trace data file, and\n"
    "transform it into an PRX file so as to be able \n"
    "to use Program TOVA for inversion of electron \n"
    "density profiles.\n"
    "\n"
    "There are two options:\n"
    "OPTION 0: To help you to input your ionogram trace data and \n"
    "          create a trace data file with a specific format; \n"
    "          Once you try to input few ionogram data and see\n"
    "          the created trace data file, you will understand\n"
    "          this specific format.\n"
    "          You can use your own way to create the trace data\n"
    "          file. Please be advised to use the same data format.\n"
    "OPTION 1: To transform the trace data file with the format\n"
    "          as specified in OPTION 0 into PRX format.\n"
    "\n"
    "SELECT 0 or 1: ";

// The file-name prompt.
inline const std::string name_prompt = "ENTER your f-h' data file PATH+NAME: ";

// The station's reference values for -30.5 N, 25.0 E, from the empty line
// before them to the empty line after them.
inline const std::string reference_values_screen =
    "\n"
    "THE STATION CONSTANTS FOR YOUR SPECIFIED LOCATION ARE \n"
    "CALCULATED AS FOLLOWING FOR YOUR REFFERENCE:\n"
    "   * GMlat, GMlong =  -30.78   88.02 (Deg.) *\n"
    "   *  MODIFIED DIP =  -49.96 (Deg.)         *\n"
    "   *GYRO FREQUENCY =    .759 (MHz)          *\n"
    "   *     DIP ANGLE = -63.302 (Deg.)         *\n"
    "\n";

}  // namespace tracekit::testing
