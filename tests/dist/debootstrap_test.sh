#!/usr/bin/env bash
# debootstrap_test.sh SOURCE BUILD: the packages as an admin meets them, on a bare Debian 12.
# In a debootstrap root holding the packages' dependencies (made once and kept under
# /var/cache/scanntech-monitor/roots, a copy of it per run): install both packages, read the
# message, put arquivo.ini where it says, run --status and --once without --dir (as root, and
# --status as a user outside the service's group), run two instances of the template unit's
# program on two databases, then remove and purge, and find nothing of ours left behind.
# Skipped (status 77) where debootstrap cannot run: not root, no debootstrap, no mirror, no /proc
# in a chroot, no test database.
set -euo pipefail
SOURCE="$1"
BUILD="$2"
SUITE=bookworm
MIRROR="${MONITOR_DEBIAN_MIRROR:-http://deb.debian.org/debian}"
CACHE="${MONITOR_ROOT_CACHE:-/var/cache/scanntech-monitor/roots}"

skip() { printf 'debootstrap_test: skipped: %s\n' "$*"; exit 77; }
fail() { printf 'debootstrap_test: %s\n' "$*" >&2; exit 1; }
step() { printf '%(%H:%M:%S)T %s\n' -1 "$*"; }

[[ $(id -u) -eq 0 ]] || skip "debootstrap and chroot need root"
command -v debootstrap >/dev/null || skip "debootstrap is not installed (scripts/test installs it when run as root)"
[[ -n "${MONITOR_PGPORT:-}" ]] || skip "no test database: run it through scripts/test"
[[ -x "$BUILD/src/app/scanntech-monitord" && -x "$BUILD/src/sandbox/scanntech-sandbox" ]] ||
    skip "the build tree has no service program or sandbox"

work="$(mktemp -d /tmp/debootstrap-test.XXXXXX)"
root="$work/root"
SANDBOX_PID=""
cleanup() {
    [[ -n "$SANDBOX_PID" ]] && kill "$SANDBOX_PID" 2>/dev/null && wait "$SANDBOX_PID" 2>/dev/null
    unmount_under "$work"
    rm -rf --one-file-system "$work"
}
# Whatever is mounted under a folder (debootstrap's /proc, ours), deepest first.
unmount_under() {
    awk -v dir="$1/" 'index($2 "/", dir) == 1 { print $2 }' /proc/mounts | sort -r |
        while read -r mount; do umount -l "$mount" || true; done
}
trap cleanup EXIT

step "making the packages"
(cd "$BUILD" && cpack -G DEB -B "$work/debs" >"$work/cpack.log") || { cat "$work/cpack.log" >&2; exit 1; }
SERVICE_DEB="$(ls "$work"/debs/scanntech-monitor_*.deb)"
DESKTOP_DEB="$(ls "$work"/debs/scanntech-monitor-desktop_*.deb 2>/dev/null || true)"

# The root holds what the packages depend on, so that installing them needs no network; it is
# made again when that changes.
depends="$(for deb in "$SERVICE_DEB" $DESKTOP_DEB; do dpkg-deb -f "$deb" Depends; echo; done |
    tr ',' '\n' | sed 's/|.*//; s/(.*)//; s/[[:space:]]//g' | grep -v '^scanntech-monitor' |
    grep . | sort -u | paste -sd, -)"
key="$(printf '%s %s %s' "$SUITE" "$MIRROR" "$depends" | sha256sum | cut -c1-16)"
base="$CACHE/$SUITE-$key"
mkdir -p "$CACHE"
exec 9>"$CACHE/lock"
flock -w 1800 9 || fail "$CACHE/lock stays taken"
if [[ ! -f "$base/.complete" ]]; then
    step "making a $SUITE root in $base (once; this takes a few minutes)"
    unmount_under "$base.new"
    rm -rf --one-file-system "$base.new"
    if ! debootstrap --variant=minbase --include="$depends" "$SUITE" "$base.new" "$MIRROR" \
        >"$work/debootstrap.log" 2>&1; then
        tail -5 "$work/debootstrap.log"
        unmount_under "$base.new"
        rm -rf --one-file-system "$base.new"
        skip "debootstrap $SUITE from $MIRROR failed (log above)"
    fi
    apt-get -o RootDir="$base.new" clean >/dev/null 2>&1 || rm -f "$base.new"/var/cache/apt/archives/*.deb
    touch "$base.new/.complete"
    rm -rf --one-file-system "$base"
    mv "$base.new" "$base"
    # Roots made for other dependencies are of no more use.
    for other in "$CACHE/$SUITE"-*; do
        [[ "$other" == "$base" ]] || { unmount_under "$other"; rm -rf --one-file-system "$other"; }
    done
fi
step "copying the root"
cp -a "$base" "$root"
flock -u 9
rm -f "$root/.complete"

mount -t proc proc "$root/proc" 2>/dev/null || skip "cannot mount /proc in the root"
mount --bind /dev "$root/dev" 2>/dev/null || skip "cannot bind /dev into the root"
in_root() { chroot "$root" "$@"; }
# The packages may come from a build with the sanitizers; leak checks need ptrace, which a
# chroot in a container may not have.
export ASAN_OPTIONS="detect_leaks=0"

# What the root holds, but for what changes whatever is installed: dpkg's and apt's records and
# logs, caches, the backups of the user lists (the system user is kept, as Debian keeps system
# users; the test adds and removes a user of its own).
snapshot() {
    (cd "$root" && find . -xdev \( -path ./proc -o -path ./dev -o -path ./tmp -o -path ./run \
        -o -path ./var/lib/dpkg -o -path ./var/log -o -path ./var/cache -o -path ./root \) -prune \
        -o -print) | grep -vxE '\./etc/(passwd|group|shadow|gshadow|subuid|subgid)-|\./etc/ld\.so\.cache' | sort
}
snapshot >"$work/before"

# Two store databases, Scanntech's stand-in on loopback (the chroot shares the network).
psql_test() {
    PGPASSWORD="$MONITOR_PGPASSWORD" psql -X -q -v ON_ERROR_STOP=1 -h "$MONITOR_PGHOST" \
        -p "$MONITOR_PGPORT" -U postgres "$@"
}
"$BUILD/src/sandbox/scanntech-sandbox" --port 0 >"$work/sandbox.out" 2>&1 &
SANDBOX_PID=$!
for _ in $(seq 1 100); do
    url="$(grep -o 'http://127.0.0.1:[0-9]*' "$work/sandbox.out" | head -1 || true)"
    [[ -n "$url" ]] && break
    sleep 0.1
done
[[ -n "$url" ]] || fail "the sandbox did not start: $(cat "$work/sandbox.out")"
suffix="$$_$RANDOM"
for db in loja1_$suffix loja2_$suffix; do
    psql_test -d postgres -c "create database $db template ${MONITOR_PGTEMPLATE:-monitor_template}"
    psql_test -d "$db" -f "$SOURCE/db/sample.sql" >/dev/null
    psql_test -d "$db" -c "update config_scanntech set urlbase = '$url', dataproximaconsultapromocao = null" >/dev/null
done
exchanges() { psql_test -d "$1" -At -c "select count(*) from logst"; }

step "installing the packages"
cp "$SERVICE_DEB" $DESKTOP_DEB "$root/tmp/"
in_root dpkg -i /tmp/"$(basename "$SERVICE_DEB")" ${DESKTOP_DEB:+/tmp/"$(basename "$DESKTOP_DEB")"} \
    >"$work/install.out" 2>&1 || { cat "$work/install.out"; fail "dpkg -i failed"; }
cat "$work/install.out"
# The admin reads where the settings go and where the sample is.
target="$(grep -oE '/[^ ]*/arquivo\.ini' "$work/install.out" | grep -v /usr/share | head -1 || true)"
sample="$(grep -oE '/usr/share/doc/[^ ]*/arquivo\.ini' "$work/install.out" | head -1 || true)"
[[ "$target" == /var/lib/scanntech-monitor/arquivo.ini ]] ||
    fail "the install's message names no place for arquivo.ini (found: '$target')"
[[ -n "$sample" && -f "$root$sample" ]] || fail "the install's message names no sample that exists ('$sample')"
for page in /usr/share/man/man8/scanntech-monitord.8.gz /usr/share/doc/scanntech-monitor/README.Debian; do
    [[ -f "$root$page" ]] || fail "$page is not installed"
done

# settings FILE DATABASE: the sample with this store's values.
settings() {
    sed -e "s/^host=.*/host=$MONITOR_PGHOST/" -e "s/^nome=.*/nome=$2/" \
        -e "s/^senha=.*/senha=$MONITOR_PGPASSWORD/" -e "s/^porta=.*/porta=$MONITOR_PGPORT/" \
        "$root$sample" >"$root/tmp/arquivo.ini"
    in_root install -o root -g scanntech-monitor -m 0640 /tmp/arquivo.ini "$1"
}
settings "$target" "loja1_$suffix"

step "--status and --once without --dir"
# A store that never exchanged anything yet says so (status 3); after one check it is healthy.
status=0
in_root scanntech-monitord --status >"$work/status.out" 2>&1 || status=$?
((status == 3)) || fail "--status as root before any check: status $status: $(cat "$work/status.out")"
status=0
in_root scanntech-monitord --once >"$work/once.out" 2>&1 || status=$?
((status == 0)) || fail "--once as root: status $status: $(cat "$work/once.out")"
status=0
in_root scanntech-monitord --status >"$work/status.out" 2>&1 || status=$?
((status == 0)) || fail "--status as root after a check: status $status: $(cat "$work/status.out")"
(($(exchanges "loja1_$suffix") > 0)) || fail "--once exchanged nothing with the service: $(cat "$work/once.out")"
left="$(ls -A "$root/usr/bin" | grep -xE 'LOG|.*\.log(\.1)?|arquivo\.ini' || true)"
[[ -z "$left" ]] || fail "--once wrote into /usr/bin: $left"

# A user outside the group hears that and how to get in, and nothing about connections.
in_root useradd --create-home caixa
status=0
in_root runuser -u caixa -- scanntech-monitord --status >"$work/denied.out" 2>&1 || status=$?
((status == 78)) || fail "--status by a user outside the group: status $status: $(cat "$work/denied.out")"
[[ $(wc -l <"$work/denied.out") -eq 1 ]] && grep -q sudo "$work/denied.out" &&
    grep -q 'grupo scanntech-monitor' "$work/denied.out" && ! grep -qiE 'porta|port|conex' "$work/denied.out" ||
    fail "--status by a user outside the group says: $(cat "$work/denied.out")"
in_root userdel --remove caixa 2>/dev/null

step "two stores: the template unit's program for loja1 and loja2"
template="$root/usr/lib/systemd/system/scanntech-monitor@.service"
[[ -f "$template" ]] || fail "no template unit"
exec_start="$(sed -n 's/^ExecStart=//p' "$template")"
user="$(sed -n 's/^User=//p' "$template")"
pids=()
for store in loja1 loja2; do
    in_root install -d -o "$user" -g "$user" -m 0750 "/var/lib/scanntech-monitor/$store"
    settings "/var/lib/scanntech-monitor/$store/arquivo.ini" "${store}_$suffix"
    psql_test -d "${store}_$suffix" -c "delete from logst; update config_scanntech set dataproximaconsultapromocao = null" >/dev/null
    # shellcheck disable=SC2086 # ExecStart's words, as systemd splits them
    in_root runuser -u "$user" -- ${exec_start//%i/$store} --once >"$work/$store.out" 2>&1 &
    pids+=($!)
done
for i in 0 1; do
    status=0
    wait "${pids[$i]}" || status=$?
    ((status == 0)) || fail "instance $((i + 1)): status $status: $(cat "$work/loja$((i + 1)).out")"
done
for store in loja1 loja2; do
    (($(exchanges "${store}_$suffix") > 0)) || fail "the instance $store exchanged nothing"
done

step "removing and purging"
if [[ -n "$DESKTOP_DEB" ]]; then
    in_root dpkg -r scanntech-monitor-desktop >"$work/remove.out" 2>&1 || { cat "$work/remove.out"; fail "dpkg -r"; }
    autostart="$root/etc/xdg/autostart/scanntech-monitor.desktop"
    [[ ! -f "$autostart" ]] || grep -qx 'TryExec=scanntech-monitor' "$autostart" ||
        fail "the autostart entry left after removal would still start something"
    ! in_root sh -c 'command -v scanntech-monitor' >/dev/null || fail "the tray program is still there"
fi
in_root dpkg -r scanntech-monitor >>"$work/remove.out" 2>&1 || { cat "$work/remove.out"; fail "dpkg -r"; }
in_root dpkg -P scanntech-monitor ${DESKTOP_DEB:+scanntech-monitor-desktop} >"$work/purge.out" 2>&1 ||
    { cat "$work/purge.out"; fail "dpkg -P"; }
cat "$work/purge.out"
grep -q 'removed /var/lib/scanntech-monitor' "$work/purge.out" || fail "the purge does not say it removed the state folder"
rm -f "$root/tmp/"*.deb "$root/tmp/arquivo.ini"
snapshot >"$work/after"
left="$(comm -13 "$work/before" "$work/after")"
[[ -z "$left" ]] || fail "removal and purge leave behind: $left"
echo "debootstrap_test: installed, configured from the message, ran without --dir, two stores, and left nothing behind"
