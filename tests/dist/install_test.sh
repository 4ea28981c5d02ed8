#!/usr/bin/env bash
# install_test.sh BUILD: `cmake --install --prefix P` writes nothing outside P, and the unit it
# writes starts the program under P (systemd-analyze verify, where there is one); a /usr
# install puts the autostart entry where desktops read it.
set -euo pipefail
BUILD="$1"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
fail() { printf 'install_test: %s\n' "$*" >&2; exit 1; }

P="$work/prefix"
cmake --install "$BUILD" --prefix "$P" >"$work/install.log"
outside="$(grep -v "^$P/" "$BUILD/install_manifest.txt" || true)"
[[ -z "$outside" ]] || fail "written outside $P: $outside"
unit="$P/lib/systemd/system/scanntech-monitor.service"
grep -qx "ExecStart=$P/bin/scanntech-monitord --dir /var/lib/scanntech-monitor" "$unit" ||
    fail "ExecStart does not follow the prefix: $(grep ExecStart "$unit")"
if [[ -f "$BUILD/src/gui/scanntech-monitor" ]]; then
    [[ -f "$P/etc/xdg/autostart/scanntech-monitor.desktop" ]] || fail "no autostart entry under $P"
fi
template="$P/lib/systemd/system/scanntech-monitor@.service"
grep -qx "ExecStart=$P/bin/scanntech-monitord --dir /var/lib/scanntech-monitor/%i" "$template" ||
    fail "the template unit's ExecStart does not follow the prefix: $(grep ExecStart "$template")"
if command -v systemd-analyze >/dev/null; then
    # Only these units' own findings count, not those of the machine's other units. A template
    # is verified as one of its instances.
    mkdir "$work/units"
    cp "$unit" "$work/units/"
    cp "$template" "$work/units/scanntech-monitor@loja1.service"
    # The units' Documentation= names the manual page installed under P.
    man=(--man=no)
    command -v man >/dev/null && man=(--man=yes)
    for checked in scanntech-monitor.service scanntech-monitor@loja1.service; do
        verify="$(MANPATH="$P/share/man" systemd-analyze verify "${man[@]}" "$work/units/$checked" 2>&1 || true)"
        if grep -F "scanntech-monitor" <<<"$verify"; then fail "systemd-analyze verify $checked: $verify"; fi
    done
fi

DESTDIR="$work/root" cmake --install "$BUILD" --prefix /usr >"$work/install-usr.log"
grep -qx "ExecStart=/usr/bin/scanntech-monitord --dir /var/lib/scanntech-monitor" \
    "$work/root/usr/lib/systemd/system/scanntech-monitor.service" || fail "the /usr unit's ExecStart"
if [[ -f "$BUILD/src/gui/scanntech-monitor" ]]; then
    [[ -f "$work/root/etc/xdg/autostart/scanntech-monitor.desktop" ]] ||
        fail "a /usr install puts no autostart entry into /etc/xdg/autostart"
fi
echo "install_test: the install stays under its prefix"
