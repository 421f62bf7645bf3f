#!/bin/sh
# The bash completion of tracekit, sourced into bash and asked for a few
# words: the commands, each command's options (the same as `tracekit help
# COMMAND` lists), the file names where a file is wanted, nothing where a
# number is.
#
# Usage: bash_completion_test.sh TRACEKIT COMPLETION_FILE
set -u

tracekit=$1
completion=$2

if ! command -v bash >/dev/null 2>&1; then
    echo "no bash on this machine: the completion is not tested"
    exit 77
fi

scratch=$(mktemp -d "${TMPDIR:-/tmp}/tracekit-test-completion-XXXXXX") || exit 1
failures=0
: >"$scratch/EXAMPLE.DAT"
: >"$scratch/EXAMPLE.PRX"
: >"$scratch/OTHER.DAT"
mkdir "$scratch/sub"

# Records a failed check.
fail() {
    echo "FAILED: $*"
    failures=$((failures + 1))
}

# The completions of the last of the words given, one a line, sorted, as
# bash's completion asks for them in the scratch directory.
complete_words() {
    (cd "$scratch" && bash -c '
        source "$0" || exit 1
        complete -p tracekit >/dev/null || exit 1
        COMP_WORDS=("$@")
        COMP_CWORD=$(($# - 1))
        COMP_LINE="$*"
        COMP_POINT=${#COMP_LINE}
        _tracekit tracekit "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}" || exit 1
        printf "%s\n" "${COMPREPLY[@]}"
    ' "$completion" "$@") | sed '/^$/d' | sort
}

# Checks the completions of a command line, its last word the one completed.
expect() {
    want=$1
    shift
    got=$(complete_words "$@" | tr '\n' ' ')
    [ "$got" = "$want" ] || fail "'$*' completes to '$got', not '$want'"
}

expect "check convert " tracekit c
expect "--help --version " tracekit --
expect "-- --dry-run --help --jobs --json --output --output-dir " tracekit convert --
expect "sub " tracekit convert -d s
expect "EXAMPLE.DAT EXAMPLE.PRX " tracekit plot EXA
expect "EXAMPLE.DAT " tracekit plot --with EXAMPLE.D
expect "EXAMPLE.DAT EXAMPLE.PRX OTHER.DAT sub " tracekit plot -o ""
expect "" tracekit convert -j ""
expect "--json " tracekit show --j
expect "plot " tracekit help p
expect "" tracekit plot -- --own
expect "" tracekit help plot ""

# Each command's options: those that its help lists, no more and no fewer
# (-- aside, which is no word that the help's lines can be searched for).
for command in convert plot check show scale help; do
    listed=$("$tracekit" help "$command" | sed -n '/^Options:$/,$p' |
        grep -oE '(^|[ ,])--?[a-z][a-z-]*' | sed 's/^[ ,]//' | grep -vx -- '--version' | sort -u | tr '\n' ' ')
    offered=$(complete_words tracekit "$command" - | grep -vx -- '--' | tr '\n' ' ')
    [ -n "$listed" ] || fail "tracekit help $command lists no option"
    [ "$offered" = "$listed" ] ||
        fail "the completion offers '$offered' for $command, and tracekit help $command lists '$listed'"
done

if [ "$failures" -ne 0 ]; then
    echo "$failures check(s) failed; kept the scratch directory $scratch"
    exit 1
fi
rm -rf "$scratch"
echo "the bash completion completes commands, options and file names"
