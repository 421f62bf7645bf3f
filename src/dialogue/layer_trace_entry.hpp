// OPTION 0, one layer of one ionogram: its critical frequency and trace points.
#pragma once

#include <ostream>
#include <string_view>

#include "dialogue/console.hpp"
#include "entry/refusal.hpp"
#include "formats/trace_records.hpp"
#include "models/prediction_set.hpp"

namespace tracekit {

// Reads the reals of a free-form question whose prompt has just been shown.
//
//   count     in   number of reals asked for
//   values    out  the reals, in the order typed; unchanged unless read
//   question  in   the prompt as stored, named when the input ends
//
// Returns true when all were read; false after showing
// unreadable_answer_message. Throws EndOfInputError at the end of the input.
bool read_reals_or_refuse(Console& console, int count, float* values, std::string_view question);

// Enters one layer of the ionogram: the critical frequency (foE rounded to
// 0.001 MHz, foF1 and foF2 snapped to the grid; 99.0 for none), then the trace
// points, each snapped, echoed, checked and written at once. Every value is
// taken or refused by the entry rules (accept_critical_frequency,
// accept_point); a refused one is asked again after its message.
//
//   layer           in      E, F1 or F2; the layers below it must be entered first
//   ionogram        in/out  the layer's LayerTrace is filled; the lower layers'
//                           critical frequencies are read
//   predictions     in      predicted_foe (foEp) is used when foE is 99.0
//   frequency_step  in/out  the ionogram's grid steps, passed to every snapping
//   height_step     in/out
//   trace_file      out     receives the critical-frequency line, the point lines
//                           and the end line
//
// The end of the input at a point question ends the trace as a word does.
// Throws EndOfInputError at the end of the input at the critical-frequency
// question, and TraceFileWriteError when a line cannot be written.
void enter_layer_trace(Layer layer, IonogramRecord& ionogram, PredictionSet& predictions, float& frequency_step,
                       float& height_step, Console& console, std::ostream& trace_file);

}  // namespace tracekit
