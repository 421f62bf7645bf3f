# Front door over CMake. `make run` builds and starts tracekit; `make test`
# installs the test tools where they are missing, then builds and runs every
# test.
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
BUILD ?= build
SANITIZE_BUILD ?= build-sanitize
FUZZ_BUILD ?= build-fuzz
BENCHMARK_BUILD ?= build-release
FUZZ_SECONDS ?= 120

.PHONY: all build run test test-tools fuzz-tools man-tools test-plain test-sanitize fuzz benchmark install package man clean

all: build

# The program alone: needs the compiler and CMake, for `tracekit scale` two
# header libraries and for PDF and PNG pictures librsvg, installed where
# missing (without them the rest builds).
build:
	./tools/install_build_deps.sh
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo
	cmake --build $(BUILD) -j $(JOBS) --target tracekit

# Starts the dialogue with the repository's coefficient maps, unless
# TRACEKIT_URSI_DIR already names others.
run: build
	TRACEKIT_URSI_DIR="$${TRACEKIT_URSI_DIR-$(CURDIR)/data/ursi}" $(abspath $(BUILD))/tracekit

# The plain build's suite, then the whole suite again under AddressSanitizer
# and UndefinedBehaviorSanitizer.
test: test-plain test-sanitize

# GoogleTest, xmllint, gfortran, python3 and lintian, installed where missing;
# clang with its fuzzer runtime for make fuzz, help2man for make man.
test-tools:
	./tools/install_test_tools.sh

fuzz-tools:
	./tools/install_test_tools.sh --fuzz

man-tools:
	./tools/install_test_tools.sh --man

test-plain: test-tools
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTRACEKIT_TESTS=ON
	cmake --build $(BUILD) -j $(JOBS)
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

test-sanitize: test-tools
	cmake -S . -B $(SANITIZE_BUILD) -DCMAKE_BUILD_TYPE=Debug -DTRACEKIT_SANITIZE=ON -DTRACEKIT_TESTS=ON
	cmake --build $(SANITIZE_BUILD) -j $(JOBS)
	ASAN_OPTIONS=abort_on_error=1:detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
	  ctest --test-dir $(SANITIZE_BUILD) --output-on-failure -j $(JOBS)

# Every libFuzzer target (tests/fuzz/fuzz_*.cpp), with the library
# instrumented for coverage, under the sanitizers: FUZZ_SECONDS in all, split
# evenly between the targets (needs clang).
fuzz: fuzz-tools
	cmake -S . -B $(FUZZ_BUILD) -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_COMPILER=clang++ \
	  -DTRACEKIT_SANITIZE=ON -DTRACEKIT_FUZZ=ON -DTRACEKIT_TESTS=OFF
	cmake --build $(FUZZ_BUILD) -j $(JOBS) --target fuzz_targets
	./tools/run_fuzz.sh $(FUZZ_BUILD) $(FUZZ_SECONDS)

# Times the conversion of generated files in a Release build against a copy
# floor (tools/benchmark.py); reports its targets, never fails on a slow machine.
benchmark:
	cmake -S . -B $(BENCHMARK_BUILD) -DCMAKE_BUILD_TYPE=Release
	cmake --build $(BENCHMARK_BUILD) -j $(JOBS) --target tracekit measure_run file_floor
	python3 tools/benchmark.py $(BENCHMARK_BUILD)

install: build
	cmake --install $(BUILD)

# A Debian package of the binary, the maps and the man page, in $(BUILD).
# MAINTAINER="Name <address>" names its maintainer (kept in $(BUILD) once
# given); cpack refuses to build a package without one.
package: build
	$(if $(MAINTAINER),cmake -S . -B $(BUILD) -DTRACEKIT_MAINTAINER="$(MAINTAINER)")
	cd $(BUILD) && cpack -G DEB

# Regenerates docs/tracekit.1 from `tracekit --help` and `--version` and
# docs/tracekit.h2m (needs help2man); the page is kept in the repository so
# that building needs no extra tool. Dated by the last commit, for the same
# page on every machine. help2man makes sections of the help's Options only;
# its Commands and Exit status become sections of their own here.
man: build man-tools
	SOURCE_DATE_EPOCH="$$(git log -1 --format=%ct 2>/dev/null || date +%s)" \
	  help2man --no-info --include docs/tracekit.h2m --output docs/tracekit.1.new $(abspath $(BUILD))/tracekit
	sed -i -e 's/^\.SS "Commands:"$$/.SH COMMANDS/' -e 's/^\.SS "Exit status:"$$/.SH "EXIT STATUS"/' docs/tracekit.1.new
	grep -q '^\.SH COMMANDS$$' docs/tracekit.1.new && grep -q '^\.SH "EXIT STATUS"$$' docs/tracekit.1.new || \
	  { echo "make man: the help has no Commands: or Exit status: heading" >&2; rm -f docs/tracekit.1.new; exit 1; }
	mv docs/tracekit.1.new docs/tracekit.1

clean:
	rm -rf $(BUILD) $(SANITIZE_BUILD) $(FUZZ_BUILD) $(BENCHMARK_BUILD)
