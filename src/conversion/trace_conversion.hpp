// OPTION 1: the conversion of a trace data file into PRX records.
//
// The conversion streams: it holds the station header and one ionogram at a
// time, whatever the size of the file, and appends each ionogram's record as
// soon as all its checks have passed. Records go to the PRX file whole, some
// at a time (see PrxOutput), and all of them before the conversion returns or
// throws, so the PRX file always ends on a complete record.
#pragma once

#include <functional>
#include <istream>
#include <optional>
#include <ostream>
#include <string>

#include "conversion/run_records.hpp"
#include "formats/data_fault.hpp"
#include "formats/prx_writer.hpp"
#include "formats/trace_file.hpp"
#include "formats/trace_records.hpp"
#include "models/prediction.hpp"
#include "models/prediction_set.hpp"

namespace tracekit {

// How a conversion ended.
struct ConversionOutcome {
    int records_written = 0;  // records of ionograms that passed every check
    // The fatal data error that ended it, none when the data ended: its
    // message as stored (" E TRACE DATA ERROR!") and the line at fault, or
    // the end of the file.
    std::optional<DataFault> fault;
};

// The record that names a fault's line as OPTION 1 shows it: " Line N of the
// trace data file: TEXT", or " The trace data file ends after line N." at
// the end of the file.
std::string trace_file_line_record(const DataFault& fault);

// Called with each ionogram and its predictions once all its checks have passed.
using IonogramObserver = std::function<void(const IonogramRecord&, const PredictionSet&)>;

// Called with the time line of every ionogram reached, as read, before its checks.
using TimeObserver = std::function<void(const ObservationTime&)>;

// Called with each record once it has been appended to the PRX file's output.
using RecordObserver = std::function<void(const PrxRecord&)>;

// Converts a trace data file into PRX records, ionogram by ionogram, until the
// data end or the first fatal data error.
//
//   trace_file      in      the trace data file, read from its current position
//   prx_file        out     each passed ionogram's record is appended; nullptr
//                           checks the file and writes nothing
//   records         in/out  station: the file's station name and constants;
//                           ionogram: the last ionogram read (MHz, km; foE
//                           rounded to 0.001, all other frequencies snapped)
//                           with its grid steps; predictions: its predicted
//                           foE and foF1, MHz (and foF2 when fof2_wanted);
//                           coefficients: the foF2 store
//                           of the run; prx_record: the last record built;
//                           prx_field_texts: the field texts made so far
//   on_ionogram     in      when set, called with each ionogram and its
//                           predictions once all its checks have passed,
//                           before its record is built and written (its
//                           predicted foF2 only with records.fof2_wanted)
//   on_time         in      when set, called with the time of every ionogram
//                           reached, as soon as its time line is read
//   on_record       in      when set, called with each record as soon as it
//                           has been appended (or built, without a PRX file)
//
// Returns the outcome: at a fatal data error its message and the record
// naming the line at fault, nothing else shown. Throws TraceFileReadError when
// the file itself cannot be read, PrxWriteError when the PRX file refuses a
// record, and lets CoefficientFileError of the predictions pass.
ConversionOutcome convert_trace_stream(std::istream& trace_file, std::ostream* prx_file, RunRecords& records,
                                       const IonogramObserver& on_ionogram = {}, const TimeObserver& on_time = {},
                                       const RecordObserver& on_record = {});

// The first steps of convert_trace_stream, for a conversion that reads the
// ionograms in parts of its own: reads the station name and constants lines
// and checks them.
//
//   reader          in/out  at the start of the file; then past the two lines
//   records         out     station: the file's station; prx_record: prepared
//                           for the station
//   constants_line  out     the station constants line, which a later fault
//                           of the predictions names
//
// Returns nothing when the ionograms follow; else the outcome the conversion
// ends with, no record written: the end of the data, or the station's fault.
// Throws TraceFileReadError as convert_trace_stream does.
std::optional<ConversionOutcome> read_station_lines(TraceFileReader& reader, RunRecords& records,
                                                    TraceFileLine& constants_line);

// The rest of convert_trace_stream: converts the ionograms that follow from
// the reader's position, which must be where a time line is read, until the
// data end or the first fatal data error. Its lines are numbered on from
// reader.line_number, so that a part of a file is read with the numbers of
// the whole file.
//
//   reader          in/out  positioned before a time line
//   constants_line  in      as read_station_lines gave it
//   prx_file, records, on_ionogram, on_time, on_record
//                           as for convert_trace_stream, with records.station
//                           and records.prx_record as read_station_lines left
//                           them
//   write_size      in      the bytes of records that wait before each write
//                           to prx_file (see PrxOutput)
//
// Returns and throws as convert_trace_stream does; the records counted are
// those of this part.
ConversionOutcome convert_trace_part(TraceFileReader& reader, const TraceFileLine& constants_line,
                                     std::ostream* prx_file, RunRecords& records,
                                     const IonogramObserver& on_ionogram = {}, const TimeObserver& on_time = {},
                                     const RecordObserver& on_record = {}, std::size_t write_size = prx_write_size);

// Makes OPTION 1's checks of one ionogram, exactly as the conversion makes
// them, on the lines of its block: from its time line to the end line of its
// F2 trace. So the entry dialogue learns whether what it has just written
// converts.
//
//   block         the block's lines, read from the start
//   station       the station constants of the file
//   coefficients  the foF2 store of the run; a copy is used, so that the
//                 check leaves the run's records as they are
//
// Returns the fault of the first check that refuses the ionogram, nothing
// when it converts; a grid larger than its record is explained in plain
// words. Its line record counts the block's lines from 1 (the
// station constants stand for line 2 of the file). Lets CoefficientFileError
// of the predictions pass.
std::optional<DataFault> check_ionogram_block(std::istream& block, const StationConstants& station,
                                              const Fof2CoefficientStore& coefficients);

}  // namespace tracekit
