// The files of the command-line forms: the names they write and the refusals
// that keep an input from being written over.
#pragma once

#include <stdexcept>
#include <string>
#include <vector>

namespace tracekit {

// A command line that cannot be run as given; what() says why, without the
// "tracekit: " prefix. The run ends with exit status 2 before any file is touched.
class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The default picture name of a trace data file, formed like its PRX name:
// the directory part unchanged, the last path component up to its first "."
// or blank, then ".svg". 'ION1.DAT' gives 'ION1.svg', './data/M0115' gives
// './data/M0115.svg', 'MY FILE' gives 'MY.svg'.
std::string derive_picture_file_name(const std::string& trace_file_name);

// Refuses a trace data file named like a PRX file (".PRX" or ".prx" at the
// first "." or blank of its last component): throws UsageError.
void refuse_prx_named_input(const std::string& trace_file_name);

// Refuses an output file that would be one of the inputs (see same_file):
// throws UsageError naming it as `what` ("the picture").
void refuse_output_over_inputs(const std::string& output_file_name, const std::string& what,
                               const std::vector<std::string>& input_file_names);

// The PRX file names of a batch conversion, one per trace data file, in order.
//
// Throws UsageError when a name looks like a PRX file (".PRX" or ".prx" at the
// first "." or blank of its last component), when a PRX file would be one of
// the trace data files, or when two different trace data files would write the
// same PRX file. The same file named twice is allowed: it is converted twice.
std::vector<std::string> prx_file_names(const std::vector<std::string>& trace_file_names);

}  // namespace tracekit
