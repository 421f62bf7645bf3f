// One trace data file converted on several threads, with the bytes and the outcome of one thread.
//
// A reader cuts the file after its station lines into chunks of whole
// ionograms, threads check the ionograms of each chunk, predict, build and
// format their records, and the calling thread writes the chunks' records in
// order. Where each chunk begins is only a guess from the look of its lines
// (a time line after an end line); the conversion of the chunk before proves
// it: that conversion must end exactly at the chunk's end, where a time line
// is read. A guess that fails, and a chunk that finds no place to end, hand
// the rest of the file from that chunk on to the conversion of one thread.
// So every outcome is that of convert_trace_stream: the records before a
// fatal data error and none after it, the same fault with its file-wide line,
// the same failure to read and the same months without a map.
#pragma once

#include <cstddef>
#include <istream>
#include <memory>
#include <ostream>
#include <vector>

#include "conversion/run_records.hpp"
#include "conversion/trace_conversion.hpp"
#include "models/prediction.hpp"

namespace tracekit {

// Input bytes of a chunk, at least (it ends at the next ionogram): with the
// chunks in flight below, the largest file stays within a few tens of MB.
// Measured on 100,000 ionograms on 15 cores (medians of 5 runs, chunks of
// 32 KiB, 64 KiB, 128 KiB, 256 KiB, 1 MiB): wall 0.46, 0.46, 0.43, 0.42,
// 0.42 s; CPU 1.07, 0.95, 0.92, 0.96, 0.97 s; peak 18, 22, 31, 47, 90 MB.
// Larger chunks gain little wall time for much more memory.
constexpr std::size_t default_chunk_bytes = 128 * 1024;

// How a file is converted on several threads.
struct ParallelConversion {
    int threads = 1;                              // threads that build records; 1: one thread does all
    std::size_t chunk_bytes = default_chunk_bytes;  // see default_chunk_bytes; small in tests
};

// Chunks cut and not yet written, at most, for a number of threads: each
// thread has one at work and one waiting.
std::size_t chunks_in_flight(int threads);

// A chunk that finds no ionogram boundary within this many times its size
// hands the rest of the file to one thread, so that nothing holds more.
constexpr std::size_t longest_chunk_factor = 16;

// convert_open_trace_file on parallel.threads threads.
//
//   trace_file    the open file, read from its start by this conversion alone
//   prx_file      where records go, written from the calling thread only;
//                 nullptr writes nothing
//   settings      the directories of the coefficient maps
//   maps          the run's coefficient maps, every month looked for already
//                 (look_for_every_fof2_map) and none malformed, so that the
//                 threads only read them
//   conversion    out  the station, as read; its coefficient store and field
//                 texts serve the part, if any, that one thread converts
//   missing_maps  out  the months whose map was found nowhere, in the order
//                 met, also when the conversion ends by throwing
//   records       out  the records written so far, also when it throws
//   parallel      the threads and the size of a chunk
//
// Returns and throws as convert_trace_stream does, from the calling thread.
ConversionOutcome convert_trace_file_in_parallel(std::istream& trace_file, std::ostream* prx_file,
                                                 const ProgramSettings& settings,
                                                 const std::shared_ptr<Fof2MapCache>& maps, RunRecords& conversion,
                                                 std::vector<int>& missing_maps, int& records,
                                                 const ParallelConversion& parallel);

}  // namespace tracekit
