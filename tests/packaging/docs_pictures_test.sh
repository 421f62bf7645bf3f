#!/bin/sh
# The pictures that the README shows against what its own commands draw now:
# docs/example.svg and docs/day.svg are kept in the repository, so a change
# to the drawing made without them shows here. They are made again with
#   TRACEKIT_URSI_DIR=data/ursi tracekit plot examples/EXAMPLE.DAT -o docs/example.svg
#   TRACEKIT_URSI_DIR=data/ursi tracekit plot examples/DAY.DAT -o docs/day.svg
#
# Usage: docs_pictures_test.sh TRACEKIT SOURCE_DIR
set -u

tracekit=$1
source=$2

scratch=$(mktemp -d "${TMPDIR:-/tmp}/tracekit-test-docs-XXXXXX") || exit 1
failures=0
for pair in EXAMPLE:example DAY:day; do
    input=${pair%%:*}
    picture=${pair#*:}
    if ! (cd "$source" && TRACEKIT_URSI_DIR=data/ursi "$tracekit" plot "examples/$input.DAT" \
            -o "$scratch/$picture.svg" >/dev/null); then
        echo "FAILED: tracekit plot examples/$input.DAT did not draw its picture"
        failures=$((failures + 1))
    elif ! cmp -s "$scratch/$picture.svg" "$source/docs/$picture.svg"; then
        echo "FAILED: docs/$picture.svg is not what tracekit plot examples/$input.DAT draws now"
        failures=$((failures + 1))
    fi
done
rm -rf "$scratch"
[ "$failures" -eq 0 ]
