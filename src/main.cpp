#include "dialogue/program.hpp"

int main(int argc, char** argv) { return tracekit::run_main(argc, argv); }
