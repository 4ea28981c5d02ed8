#!/usr/bin/env bash
# demo_test.sh SOURCE BUILD: runs scripts/demo --headless on the programs of BUILD, waits for its
# first check, then stops it as a supervisor would (SIGTERM, and SIGTERM again while it cleans
# up) and checks that no process and no database folder of it remain.
set -euo pipefail
SOURCE="$1"
BUILD="$2"
work="$(mktemp -d)"
out="$work/demo.out"
fail() { printf 'demo_test: %s\n--- demo output ---\n' "$*" >&2; cat "$out" >&2; exit 1; }

# Processes whose command line names one of the demo's folders.
leftovers() {
    local pid cmd
    for pid in /proc/[0-9]*; do
        cmd="$({ tr '\0' ' ' <"$pid/cmdline"; } 2>/dev/null || true)"
        for dir in "$@"; do
            [[ -n "$dir" && "$cmd" == *"$dir"* ]] && echo "${pid#/proc/}: $cmd"
        done
    done
    return 0
}

DEMO_NO_BUILD=1 BUILD_DIR="$BUILD" DEMO_RUN_DIR="$work/run" "$SOURCE/scripts/demo" --headless \
    >"$out" 2>&1 &
demo=$!
for _ in $(seq 1 1200); do
    grep -q "check ended" "$out" && break
    kill -0 "$demo" 2>/dev/null || fail "the demo ended before its first check"
    sleep 0.1
done
grep -q "check ended" "$out" || { kill -TERM "$demo"; fail "no check within two minutes"; }
pg_dir="$(grep -o 'data in [^)]*' "$out" | head -1 | cut -d' ' -f3)"
[[ -n "$pg_dir" && -d "$pg_dir" ]] || fail "no database folder found in the output"

kill -TERM "$demo"
sleep 0.2
kill -TERM "$demo" 2>/dev/null || true
status=0
wait "$demo" || status=$?
[[ "$status" == 143 ]] || fail "exit status $status after SIGTERM (143 expected)"
[[ ! -e "$pg_dir" ]] || fail "the database folder $pg_dir remains"
left="$(leftovers "$work/run" "$pg_dir")"
[[ -z "$left" ]] || fail "processes remain: $left"
rm -rf "$work"
echo "demo_test: the demo stopped on SIGTERM and left nothing running"
