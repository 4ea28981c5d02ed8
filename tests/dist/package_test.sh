#!/usr/bin/env bash
# package_test.sh SOURCE BUILD: makes the Debian packages from the build tree with CPack and
# checks them (contents, unit, dependencies, lintian) with scripts/check-packages.
set -euo pipefail
SOURCE="$1"
BUILD="$2"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
(cd "$BUILD" && cpack -G DEB -B "$work" >"$work/cpack.log") || { cat "$work/cpack.log" >&2; exit 1; }
"$SOURCE/scripts/check-packages" "$work"/*.deb
