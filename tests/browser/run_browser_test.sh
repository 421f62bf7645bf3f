#!/bin/sh
# Runs the browser test of the scaling page with a python3 that has Selenium:
# the one on PATH, else Debian's own (python3-selenium installs for
# /usr/bin/python3). Without one it fails saying what to install.
#
# Usage: tests/browser/run_browser_test.sh ARGUMENTS...   (those of scale_page_test.py)
set -eu

test_script="$(dirname "$0")/scale_page_test.py"
for python in python3 /usr/bin/python3; do
    if command -v "$python" >/dev/null 2>&1 && "$python" -c 'import selenium' 2>/dev/null; then
        exec "$python" "$test_script" "$@"
    fi
done
echo "$0: no python3 with Selenium: install the Debian packages python3-selenium, chromium and chromium-driver (tools/install_test_tools.sh does)" >&2
exit 1
