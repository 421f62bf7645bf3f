#!/bin/sh
# Builds the Debian package of a build tree, has lintian check it, unpacks it
# into a scratch root with dpkg -x and runs the tracekit found there: its
# version, the files it brings (the man page compressed, the bash
# completion, the copyright file that follows LICENSE, the changelog of this
# version, the maintainer given), and a conversion and a picture that use
# the maps it installed. A package without a maintainer is refused.
# The scratch directory is removed when every check passes and kept, and
# named, when one fails. Exit status 77 (skipped) where dpkg is missing.
#
# Usage: deb_package_test.sh CPACK BUILD_DIR SOURCE_DIR VERSION
set -u

cpack=$1
build=$2
source=$3
version=$4

if ! command -v dpkg >/dev/null 2>&1; then
    echo "no dpkg on this machine: the Debian package is not tested"
    exit 77
fi

scratch=$(mktemp -d "${TMPDIR:-/tmp}/tracekit-test-package-XXXXXX") || exit 1
failures=0

# Records a failed check.
fail() {
    echo "FAILED: $*"
    failures=$((failures + 1))
}

# Runs a tracekit with no map directory of the caller's environment: only
# the sanitizers' settings pass through.
run_clean() {
    env -i PATH=/usr/bin:/bin LC_ALL=C ${ASAN_OPTIONS:+ASAN_OPTIONS=$ASAN_OPTIONS} \
        ${UBSAN_OPTIONS:+UBSAN_OPTIONS=$UBSAN_OPTIONS} "$@"
}

# The maintainer that the builder names with TRACEKIT_MAINTAINER, given here
# to cpack directly so that the test does not depend on how the build tree
# was configured.
maintainer="Package Test <package-test@example.org>"

# Without a maintainer cpack builds nothing and says which variable to set.
if "$cpack" -G DEB --config "$build/CPackConfig.cmake" -B "$scratch/unnamed" \
        -D CPACK_DEBIAN_PACKAGE_MAINTAINER= >"$scratch/unnamed.log" 2>&1; then
    fail "cpack built a package without a maintainer"
fi
grep -q "TRACEKIT_MAINTAINER" "$scratch/unnamed.log" ||
    fail "cpack refused a package without a maintainer without naming TRACEKIT_MAINTAINER: $(cat "$scratch/unnamed.log")"
! ls "$scratch"/unnamed/*.deb >/dev/null 2>&1 || fail "a package without a maintainer was left in $scratch/unnamed"

if ! "$cpack" -G DEB --config "$build/CPackConfig.cmake" -B "$scratch/out" \
        -D CPACK_DEBIAN_PACKAGE_MAINTAINER="$maintainer" >"$scratch/cpack.log" 2>&1; then
    cat "$scratch/cpack.log"
    fail "cpack could not build the package"
fi
set -- "$scratch"/out/*.deb
if [ "$#" -ne 1 ] || [ ! -f "$1" ]; then
    fail "cpack made no single .deb: $*"
else
    package=$1
    echo "package: $(basename "$package")"
    dpkg-deb --field "$package" Package Version Maintainer Depends Recommends
    # librsvg is loaded only for PDF and PNG pictures: recommended, and not
    # needed by the binary itself.
    if [ -n "$(dpkg-deb --field "$package" Recommends)" ]; then
        dpkg-deb --field "$package" Recommends | grep -q 'librsvg2-2' ||
            fail "the package recommends $(dpkg-deb --field "$package" Recommends), not librsvg2-2"
    fi
    ! dpkg-deb --field "$package" Depends | grep -Eq 'rsvg|cairo|glib|pango' ||
        fail "the package depends on the rendering's libraries: $(dpkg-deb --field "$package" Depends)"
    [ "$(dpkg-deb --field "$package" Maintainer)" = "$maintainer" ] ||
        fail "the package's maintainer is not the one given"
    dpkg -x "$package" "$scratch/root" || fail "dpkg -x failed"
    # Errors fail the test; warnings and notes are shown.
    if command -v lintian >/dev/null 2>&1; then
        lintian --fail-on error --display-info "$package" >"$scratch/lintian.log" 2>&1 ||
            fail "lintian found errors in the package: $(grep -v 'root privileges' "$scratch/lintian.log")"
        grep -v 'root privileges' "$scratch/lintian.log"
    else
        fail "lintian is not installed (tools/install_test_tools.sh installs it)"
    fi
fi

# The copyright file grants what LICENSE grants, to the same holder.
documents="$scratch/root/usr/share/doc/tracekit"
if [ -f "$documents/copyright" ]; then
    holder=$(sed -n 's/^Copyright (c) //p' "$source/LICENSE")
    grep -qx "Copyright: $holder" "$documents/copyright" ||
        fail "the copyright file does not name LICENSE's holder, $holder"
    # The Expat paragraph unfolded (" ." is an empty line) against LICENSE
    # from its permission text on.
    sed -n '/^License: Expat$/,/^$/{/^ /p}' "$documents/copyright" | sed 's/^ //; s/^\.$//' \
        >"$scratch/copyright.license"
    sed -n '/^Permission/,$p' "$source/LICENSE" >"$scratch/license.text"
    cmp -s "$scratch/copyright.license" "$scratch/license.text" ||
        fail "the copyright file's licence is not LICENSE's: $(diff "$scratch/license.text" "$scratch/copyright.license")"
else
    fail "the package holds no usr/share/doc/tracekit/copyright"
fi
if [ -f "$documents/changelog.gz" ]; then
    gzip -dc "$documents/changelog.gz" | head -n 1 | grep -q "^tracekit ($version) " ||
        fail "the changelog does not begin with version $version: $(gzip -dc "$documents/changelog.gz" | head -n 1)"
    gzip -dc "$documents/changelog.gz" | grep -q "^ -- $maintainer  " ||
        fail "the changelog's entry is not signed by the package's maintainer"
else
    fail "the package holds no usr/share/doc/tracekit/changelog.gz"
fi

installed="$scratch/root/usr/bin/tracekit"
if [ -x "$installed" ]; then
    shown=$(run_clean "$installed" --version)
    [ "$shown" = "tracekit $version" ] || fail "--version showed '$shown', not 'tracekit $version'"

    for map in "$source"/data/ursi/URSI*.ASC; do
        cmp -s "$map" "$scratch/root/usr/share/tracekit/ursi/$(basename "$map")" ||
            fail "$(basename "$map") is not installed unchanged"
    done
    gzip -dc "$scratch/root/usr/share/man/man1/tracekit.1.gz" 2>/dev/null | cmp -s "$source/docs/tracekit.1" - ||
        fail "the man page is not installed unchanged and compressed"
    cmp -s "$source/completions/tracekit.bash" "$scratch/root/usr/share/bash-completion/completions/tracekit" ||
        fail "the bash completion is not installed as usr/share/bash-completion/completions/tracekit"

    # The same run in three places: the installed binary, with no map
    # directory given, must find its own maps, as the build tree's binary
    # does when pointed at the repository's; without them the build tree's
    # binary finds none, which shows in the picture's predicted foF2.
    for run in installed with_maps without_maps; do
        mkdir -p "$scratch/$run"
        cp "$source/examples/EXAMPLE.DAT" "$scratch/$run/"
    done
    (cd "$scratch/installed" && run_clean "$installed" convert EXAMPLE.DAT >convert.out 2>convert.err &&
        run_clean "$installed" plot EXAMPLE.DAT >plot.out 2>plot.err) ||
        fail "the installed tracekit did not convert and draw EXAMPLE.DAT (in $scratch/installed)"
    (cd "$scratch/with_maps" && run_clean env TRACEKIT_URSI_DIR="$source/data/ursi" "$build/tracekit" \
        convert EXAMPLE.DAT >convert.out 2>convert.err &&
        run_clean env TRACEKIT_URSI_DIR="$source/data/ursi" "$build/tracekit" plot EXAMPLE.DAT >plot.out 2>plot.err) ||
        fail "the build tree's tracekit did not convert and draw EXAMPLE.DAT"
    (cd "$scratch/without_maps" && run_clean "$build/tracekit" plot EXAMPLE.DAT >plot.out 2>plot.err) ||
        fail "the build tree's tracekit did not draw EXAMPLE.DAT without maps"

    grep -q "1 record written" "$scratch/installed/convert.out" || fail "convert did not write the record"
    [ ! -s "$scratch/installed/convert.err" ] ||
        fail "the installed tracekit did not find its maps: $(cat "$scratch/installed/convert.err")"
    for file in EXAMPLE.PRX EXAMPLE.svg convert.out convert.err plot.err; do
        cmp -s "$scratch/installed/$file" "$scratch/with_maps/$file" ||
            fail "$file of the installed tracekit differs from the build tree's with the repository's maps"
    done
    ! cmp -s "$scratch/with_maps/EXAMPLE.svg" "$scratch/without_maps/EXAMPLE.svg" ||
        fail "the build tree's tracekit found maps without being given any"
else
    fail "the package holds no executable usr/bin/tracekit"
fi

if [ "$failures" -ne 0 ]; then
    echo "$failures check(s) failed; kept the scratch directory $scratch"
    exit 1
fi
rm -rf "$scratch"
echo "the package installs a working tracekit with its maps and man page"
