// Program entry: banner, mode and file-name questions, hand-over, end of run.
#pragma once

namespace tracekit {

// Entry point of the executable: command-line arguments select the batch
// forms; without arguments the dialogue runs on standard input and output.
// Returns the exit status.
int run_main(int argc, char** argv);

}  // namespace tracekit
