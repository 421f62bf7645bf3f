#!/bin/sh
# The man page against the help it is made from: the same commands, the
# same options, and the usual sections in their usual order. The page is
# kept in the repository (make man), so a help text changed without it shows
# here.
#
# Usage: man_page_test.sh TRACEKIT MAN_PAGE
set -u

tracekit=$1
page=$2

scratch=$(mktemp -d "${TMPDIR:-/tmp}/tracekit-test-man-XXXXXX") || exit 1
failures=0

# Records a failed check.
fail() {
    echo "FAILED: $*"
    failures=$((failures + 1))
}

# The page as plain text: troff's font changes and escapes taken out, every
# request line dropped but .SH and .TP.
plain_page() {
    sed -e 's/\\f[BIRP]//g' -e 's/\\[,\/&]//g' -e 's/\\-/-/g' -e 's/\\(co/(c)/g' "$page"
}

# The options named in a text: -x and --word, each once, sorted; an option
# begins after a blank, a bracket, a parenthesis, a comma or a line's start.
options_in() {
    grep -oE '(^|[][ (,])--?[a-z][a-z-]*' | sed 's/^[][ (,]//' | sort -u
}

# The commands of the summary lines ("tracekit COMMAND ...") of a text.
summary_commands() {
    sed -n 's/^ *tracekit \([a-z][a-z]*\).*/\1/p' | sort -u
}

"$tracekit" --help >"$scratch/help" || fail "tracekit --help failed"
plain_page >"$scratch/page"

# The entries of the Commands list of the help, and of the COMMANDS section
# of the page (each .TP's tag).
sed -n '/^Commands:$/,/^$/s/^  \([a-z][a-z]*\)  .*/\1/p' "$scratch/help" | sort -u >"$scratch/help.entries"
sed -n '/^\.SH COMMANDS$/,/^\.SH /{/^\.TP$/{n;p;}}' "$scratch/page" | sort -u >"$scratch/page.entries"
summary_commands <"$scratch/help" >"$scratch/help.commands"
summary_commands <"$scratch/page" >"$scratch/page.commands"
options_in <"$scratch/help" >"$scratch/help.options"
options_in <"$scratch/page" >"$scratch/page.options"

for list in commands entries options; do
    [ -s "$scratch/help.$list" ] || fail "found no $list in tracekit --help"
    cmp -s "$scratch/help.$list" "$scratch/page.$list" ||
        fail "the man page and tracekit --help disagree on the $list (< help, > page; run make man):
$(diff "$scratch/help.$list" "$scratch/page.$list")"
done
cmp -s "$scratch/help.commands" "$scratch/help.entries" ||
    fail "the help's summary and its Commands list name different commands:
$(diff "$scratch/help.commands" "$scratch/help.entries")"

sections=$(sed -n 's/^\.SH "\{0,1\}\([^"]*\)"\{0,1\}$/\1/p' "$page" | tr '\n' '|')
expected="NAME|SYNOPSIS|DESCRIPTION|COMMANDS|OPTIONS|EXIT STATUS|ENVIRONMENT|FILES|EXAMPLES|SEE ALSO|"
[ "$sections" = "$expected" ] || fail "the man page's sections are $sections, not $expected"

if [ "$failures" -ne 0 ]; then
    echo "$failures check(s) failed; kept the scratch directory $scratch"
    exit 1
fi
rm -rf "$scratch"
echo "the man page names the commands and options of tracekit --help, in the usual sections"
