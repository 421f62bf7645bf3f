#!/bin/sh
# Installs the libraries of the scaling service (tracekit scale) and of the
# PDF and PNG pictures on Debian where they are missing: cpp-httplib,
# nlohmann/json, librsvg with cairo, and pkg-config, which finds the first and
# the third. Installs with apt-get as root, through sudo otherwise. Never
# fails: where it cannot install them it says in one line what tracekit is
# built without (`scale`, PDF and PNG pictures), and the rest of the program
# builds as before.
#
# Usage: tools/install_build_deps.sh
set -u

missing=""
lacking=""

# Adds a Debian package to the list to install, and what tracekit lacks
# without it.
need() {
    missing="$missing $1"
    case $lacking in *"$2"*) ;; *) lacking="${lacking:+$lacking and }$2" ;; esac
}

# True when pkg-config finds every module named.
has_modules() {
    command -v pkg-config >/dev/null 2>&1 && pkg-config --exists "$@"
}

command -v pkg-config >/dev/null 2>&1 || need pkgconf "'scale' and PDF and PNG pictures"
has_modules cpp-httplib || need libcpp-httplib-dev "'scale'"
[ -e /usr/include/nlohmann/json.hpp ] || [ -e /usr/local/include/nlohmann/json.hpp ] || need nlohmann-json3-dev "'scale'"
has_modules librsvg-2.0 cairo-pdf cairo-png || need librsvg2-dev "PDF and PNG pictures"

[ -z "$missing" ] && exit 0

packages="${missing# }"
install="apt-get install -y -q --no-install-recommends $packages"
without="$0: tracekit is built without $lacking"
if ! command -v apt-get >/dev/null 2>&1; then
    echo "$without (install $packages and build again to have it)" >&2
    exit 0
fi
if [ "$(id -u)" -eq 0 ]; then
    as_root=""
elif command -v sudo >/dev/null 2>&1; then
    # sudo asks for a password only where someone can type it.
    if [ -t 0 ]; then as_root="sudo"; else as_root="sudo -n"; fi
else
    echo "$without: not root and no sudo (run 'apt-get update && $install' as root and build again)" >&2
    exit 0
fi
echo "$0: installing $packages"
if ! { $as_root apt-get update -q && $as_root env DEBIAN_FRONTEND=noninteractive $install; } </dev/null; then
    echo "$without: could not install $packages (run 'apt-get update && $install' as root and build again)" >&2
fi
exit 0
