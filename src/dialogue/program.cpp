#include "dialogue/program.hpp"

namespace tracekit {

int run_main(int, char**) { return 0; }

}  // namespace tracekit
