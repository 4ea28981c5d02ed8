#!/usr/bin/env bash
# demo_test.sh SOURCE BUILD: runs scripts/demo on the programs of BUILD and ends it every way it
# can end: SIGTERM (and SIGTERM again while it cleans up), Ctrl+C, a closed terminal, the monitor
# dying, --once ending by itself; and the desktop shell (offscreen) the same way. Each time the
# first check must end within 10 seconds of the monitor's start, and no process and no database
# folder of the demo may remain.
set -euo pipefail
# Each demo gets a process group of its own, with SIGINT not ignored, as at a terminal.
set -m
SOURCE="$1"
BUILD="$2"
work="$(mktemp -d)"
out="$work/demo.out"
fail() { printf 'demo_test: %s\n--- demo output ---\n' "$*" >&2; cat "$out" >&2; exit 1; }

# Processes whose command line names one of the demo's folders or that run inside one (the
# sandbox runs as "scanntech-sandbox --port N" from within the run folder).
leftovers() {
    local pid cmd cwd
    for pid in /proc/[0-9]*; do
        cmd="$({ tr '\0' ' ' <"$pid/cmdline"; } 2>/dev/null || true)"
        cwd="$(readlink "$pid/cwd" 2>/dev/null || true)"
        for dir in "$@"; do
            [[ -n "$dir" && ("$cmd" == *"$dir"* || "$cwd/" == "$dir/"*) ]] &&
                echo "${pid#/proc/}: $cmd (in $cwd)"
        done
    done
    return 0
}

now_ms() { date +%s%3N; }

# start_demo [ENV=VALUE...] -- DEMO ARGS...
start_demo() {
    local env=()
    while [[ "$1" != -- ]]; do env+=("$1"); shift; done
    shift
    rm -rf "$work/run"
    env "${env[@]}" DEMO_NO_BUILD=1 BUILD_DIR="$BUILD" DEMO_RUN_DIR="$work/run" \
        "$SOURCE/scripts/demo" "$@" >"$out" 2>&1 &
    demo=$!
}

# Waits for the first check and requires it to end within 10 s of the monitor's start line.
first_check_in_time() {
    local started="" ended=""
    for _ in $(seq 1 1200); do
        [[ -z "$started" ]] && grep -q "monitor starting" "$out" && started="$(now_ms)"
        grep -q "consulta terminada" "$out" && { ended="$(now_ms)"; break; }
        kill -0 "$demo" 2>/dev/null || grep -q "consulta terminada" "$out" ||
            fail "the demo ended before its first check"
        sleep 0.1
    done
    [[ -n "$ended" ]] || { kill -TERM "$demo"; fail "no check within two minutes"; }
    [[ -n "$started" ]] || fail "no line says the monitor is starting"
    ((ended - started <= 10000)) ||
        fail "the first check ended $((ended - started)) ms after the monitor's start (10 s at most)"
    pg_dir="$(grep -o 'data in [^)]*' "$out" | head -1 | cut -d' ' -f3)"
    [[ -n "$pg_dir" && -d "$pg_dir" ]] || fail "no database folder found in the output"
}

# ends_with STATUS: the demo's exit status, and nothing of it left behind.
ends_with() {
    local status=0
    wait "$demo" || status=$?
    [[ "$status" == "$1" ]] || fail "exit status $status ($1 expected)"
    [[ ! -e "$pg_dir" ]] || fail "the database folder $pg_dir remains"
    local left
    left="$(leftovers "$work/run" "$pg_dir")"
    [[ -z "$left" ]] || fail "processes remain: $left"
}

headless=(-u DISPLAY -u WAYLAND_DISPLAY --)

# SIGTERM as a supervisor sends it, and once more while the demo cleans up.
start_demo "${headless[@]}" --headless
first_check_in_time
kill -TERM "$demo"
sleep 0.2
kill -TERM "$demo" 2>/dev/null || true
ends_with 143

# Ctrl+C, and a terminal that goes away.
for signal in INT:130 HUP:129; do
    start_demo "${headless[@]}" --headless
    first_check_in_time
    kill -"${signal%:*}" "$demo"
    ends_with "${signal#*:}"
done

# The monitor dies: the demo ends with its status and stops the rest.
start_demo "${headless[@]}" --headless
first_check_in_time
monitor="$(grep -o 'monitor starting (pid [0-9]*' "$out" | grep -o '[0-9]*$')"
kill -KILL "$monitor"
ends_with 137

# One check, then everything stops by itself.
start_demo "${headless[@]}" --once
first_check_in_time
ends_with 0

# The desktop shell: one check without windows at once, then the window (offscreen here).
if [[ -x "$BUILD/src/gui/scanntech-monitor" ]]; then
    start_demo -u DISPLAY WAYLAND_DISPLAY=demo-test QT_QPA_PLATFORM=offscreen --
    first_check_in_time
    for _ in $(seq 1 300); do
        grep -q "desktop monitor started" "$out" && break
        sleep 0.1
    done
    grep -q "desktop monitor started" "$out" || fail "the window was not started"
    kill -TERM "$demo"
    ends_with 143
fi

rm -rf "$work"
echo "demo_test: the demo checked within 10 s of its start and left nothing running, however it ended"
