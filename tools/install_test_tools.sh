#!/bin/sh
# Installs what the test suite needs beyond a compiler and CMake, on Debian:
# GoogleTest, xmllint (reads back the SVG pictures), gfortran (the PRX reader
# test), python3 (reads back JSON output), lintian (checks the Debian
# package), the libraries of the scaling service (cpp-httplib, nlohmann/json,
# pkg-config) for its tests, librsvg with cairo and pdftoppm (the PDF and PNG
# pictures and their test), binutils (readelf, which reads the libraries
# tracekit is linked with), Chromium, chromium-driver and python3-selenium
# (the browser test of the scaling page). With --fuzz also clang with its
# libFuzzer runtime (make fuzz); with --man also help2man (make man). Does
# nothing when all of it is there.
# Installs with apt-get as root, through sudo otherwise; where it can do
# neither it says in one line what to install and fails.
#
# Usage: tools/install_test_tools.sh [--fuzz] [--man]
set -eu

fuzz=false
man=false
for argument in "$@"; do
    case $argument in
        --fuzz) fuzz=true ;;
        --man) man=true ;;
        *) echo "$0: unknown option \"$argument\" (usage: $0 [--fuzz] [--man])" >&2; exit 2 ;;
    esac
done

missing=""

# Adds a Debian package to the list to install.
need() {
    missing="$missing $1"
}

# True when one of the given files exists.
any_file() {
    for file in "$@"; do
        [ -e "$file" ] && return 0
    done
    return 1
}

# GoogleTest: its header and its CMake package files.
any_file /usr/include/gtest/gtest.h /usr/local/include/gtest/gtest.h &&
    any_file /usr/lib/*/cmake/GTest/GTestConfig.cmake /usr/lib/cmake/GTest/GTestConfig.cmake \
             /usr/local/lib/cmake/GTest/GTestConfig.cmake /usr/local/lib/*/cmake/GTest/GTestConfig.cmake \
             /usr/local/lib64/cmake/GTest/GTestConfig.cmake ||
    need libgtest-dev
command -v xmllint >/dev/null 2>&1 || need libxml2-utils
command -v gfortran >/dev/null 2>&1 || need gfortran
command -v python3 >/dev/null 2>&1 || need python3
command -v lintian >/dev/null 2>&1 || need lintian
command -v pkg-config >/dev/null 2>&1 || need pkgconf
{ command -v pkg-config >/dev/null 2>&1 && pkg-config --exists cpp-httplib; } || need libcpp-httplib-dev
any_file /usr/include/nlohmann/json.hpp /usr/local/include/nlohmann/json.hpp || need nlohmann-json3-dev
{ command -v pkg-config >/dev/null 2>&1 && pkg-config --exists librsvg-2.0 cairo-pdf cairo-png; } || need librsvg2-dev
command -v pdftoppm >/dev/null 2>&1 || need poppler-utils
# readelf: the test that tracekit is linked without the rendering's libraries.
command -v readelf >/dev/null 2>&1 || need binutils
# The browser test of the scaling page: Chromium, its driver, Selenium (for
# Debian's python3 at least) and a font for the page's text.
command -v chromium >/dev/null 2>&1 || need chromium
command -v chromedriver >/dev/null 2>&1 || need chromium-driver
{ python3 -c 'import selenium' || /usr/bin/python3 -c 'import selenium'; } >/dev/null 2>&1 || need python3-selenium
any_file /usr/share/fonts/truetype/dejavu/DejaVuSans.ttf || need fonts-dejavu-core
if $fuzz; then
    command -v clang++ >/dev/null 2>&1 || need clang
    # The fuzzer runtime comes in a package of its own; the compiler gives its
    # full path when it has it.
    fuzzer_runtime="libclang_rt.fuzzer-$(uname -m).a"
    if ! command -v clang++ >/dev/null 2>&1 ||
        [ "$(clang++ -print-file-name="$fuzzer_runtime" 2>/dev/null)" = "$fuzzer_runtime" ]; then
        need libclang-rt-dev
    fi
fi
if $man; then
    command -v help2man >/dev/null 2>&1 || need help2man
fi

[ -z "$missing" ] && exit 0

packages="${missing# }"
install="apt-get install -y -q --no-install-recommends $packages"
if ! command -v apt-get >/dev/null 2>&1; then
    echo "$0: please install the test tools (Debian packages: $packages)" >&2
    exit 1
fi
if [ "$(id -u)" -eq 0 ]; then
    as_root=""
elif command -v sudo >/dev/null 2>&1; then
    as_root="sudo"
else
    echo "$0: not root and no sudo: please run 'apt-get update && $install' as root" >&2
    exit 1
fi
echo "$0: installing $packages"
if ! { $as_root apt-get update -q && $as_root env DEBIAN_FRONTEND=noninteractive $install; } </dev/null; then
    echo "$0: could not install the test tools: please run 'apt-get update && $install' as root" >&2
    exit 1
fi
