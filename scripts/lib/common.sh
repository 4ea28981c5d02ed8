# Shared by scripts/test and scripts/demo: installing what is missing, building, and a private
# PostgreSQL cluster on a free loopback port that is stopped on every exit path.

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
PG_BIN="${PG_BIN:-/usr/lib/postgresql/15/bin}"
PG_PASSWORD="${PG_PASSWORD:-K72PARVINE38}"

# Debian packages the project builds, tests and runs with.
PACKAGES=(
    build-essential cmake ninja-build pkg-config
    libgtest-dev libgmock-dev libbenchmark-dev
    postgresql-15 libpq-dev
    libcurl4-openssl-dev libssl-dev zlib1g-dev libbrotli-dev
    nlohmann-json3-dev libinih-dev libcpp-httplib-dev
    qt6-base-dev qt6-svg-dev qt6-charts-dev libqt6opengl6-dev libgl-dev xvfb xauth
    libsystemd-dev
    clang libclang-rt-14-dev clang-format ccache
    curl iproute2 tinyproxy
    lintian
)

log() { printf '==> %s\n' "$*" >&2; }

install_missing() {
    local missing=()
    for p in "${PACKAGES[@]}"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
    done
    if ((${#missing[@]})); then
        log "installing: ${missing[*]}"
        if [[ $(id -u) -ne 0 ]]; then
            echo "missing packages (${missing[*]}); run as root or install them" >&2
            return 1
        fi
        export DEBIAN_FRONTEND=noninteractive
        apt-get update -q >/dev/null
        apt-get install -y -q --no-install-recommends "${missing[@]}" >/dev/null
    fi
}

# Fails, naming the files and lines, when a tracked C++ file differs from what .clang-format makes
# of it; fails too when clang-format is missing or cannot check the files.
check_format() {
    if ! command -v clang-format >/dev/null; then
        echo "clang-format is not installed: the formatting cannot be checked" >&2
        return 1
    fi
    local files output status=0
    mapfile -t files < <(git -C "$ROOT" ls-files '*.h' '*.cpp')
    output="$(cd "$ROOT" && clang-format --dry-run --Werror "${files[@]}" 2>&1)" || status=$?
    if ((status != 0)); then
        local lines
        lines="$(grep -oE '^[^:]+:[0-9]+:[0-9]+: (error|warning): code should be clang-formatted' <<<"$output" |
            grep -oE '^[^:]+:[0-9]+' | sort -u || true)"
        if [[ -n "$lines" ]]; then
            printf 'clang-format would change these lines (run clang-format -i on the files):\n%s\n' "$lines" >&2
        else
            printf 'clang-format failed (exit status %d):\n%s\n' "$status" "$output" >&2
        fi
        return 1
    fi
}

# build DIR [cmake options...]
build() {
    local dir="$1"
    shift
    # ccache, where installed, serves rebuilds and other checkouts of the same sources.
    if command -v ccache >/dev/null; then
        export CCACHE_BASEDIR="$ROOT" CCACHE_NOHASHDIR=1
        set -- -DCMAKE_CXX_COMPILER_LAUNCHER=ccache "$@"
    fi
    cmake -S "$ROOT" -B "$dir" -G Ninja "$@" >/dev/null
    cmake --build "$dir"
}

as_postgres() {
    if [[ $(id -u) -eq 0 ]]; then
        runuser -u postgres -- "$@"
    else
        "$@"
    fi
}

# A port outside the kernel's ephemeral range (where the tests' own client connections get theirs)
# that nothing listens on now. The check and the bind are not one step, so whoever binds the port
# retries with another when the bind fails.
free_port() {
    local low=10000 high ephemeral port
    ephemeral="$(cut -f1 /proc/sys/net/ipv4/ip_local_port_range 2>/dev/null || echo 32768)"
    high=$((ephemeral - 1))
    ((high > low + 1000)) || { low=1024; high=$((ephemeral - 1)); }
    for _ in $(seq 1 50); do
        port=$((low + (RANDOM * 32768 + RANDOM) % (high - low + 1)))
        if ! (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; then
            echo "$port"
            return 0
        fi
    done
    return 1
}

# Starts the private cluster and exports MONITOR_PG*; pg_stop undoes it.
pg_start() {
    PG_DIR="$(mktemp -d /tmp/monitor-pg.XXXXXX)"
    chmod 755 "$PG_DIR"
    [[ $(id -u) -eq 0 ]] && chown postgres: "$PG_DIR"
    printf '%s\n' "$PG_PASSWORD" >"$PG_DIR/pwfile"
    [[ $(id -u) -eq 0 ]] && chown postgres: "$PG_DIR/pwfile"
    as_postgres "$PG_BIN/initdb" -D "$PG_DIR/data" -U postgres --pwfile="$PG_DIR/pwfile" \
        --auth=scram-sha-256 --encoding=UTF8 --locale=C.UTF-8 >"$PG_DIR/initdb.log" 2>&1 ||
        { cat "$PG_DIR/initdb.log" >&2; return 1; }
    local try
    for try in 1 2 3 4 5; do
        PG_PORT="$(free_port)"
        if as_postgres "$PG_BIN/pg_ctl" -D "$PG_DIR/data" -l "$PG_DIR/server.log" -w -t 60 start \
            -o "-c listen_addresses=127.0.0.1 -p $PG_PORT -c unix_socket_directories=$PG_DIR \
                -c fsync=off -c synchronous_commit=off -c full_page_writes=off -c max_connections=200" \
            >/dev/null; then
            break
        fi
        # Another process took the port between the check and the bind: try another one.
        if ((try < 5)) && grep -q 'Address already in use' "$PG_DIR/server.log"; then
            log "port $PG_PORT was taken meanwhile; trying another"
            continue
        fi
        cat "$PG_DIR/server.log" >&2
        return 1
    done
    export MONITOR_PGHOST=127.0.0.1 MONITOR_PGPORT="$PG_PORT" MONITOR_PGPASSWORD="$PG_PASSWORD"
    export MONITOR_PGTEMPLATE=monitor_template
    log "PostgreSQL 15 on 127.0.0.1:$PG_PORT (data in $PG_DIR)"
}

pg_stop() {
    if [[ -n "${PG_DIR:-}" && -d "$PG_DIR/data" ]]; then
        as_postgres "$PG_BIN/pg_ctl" -D "$PG_DIR/data" -m immediate -w stop >/dev/null 2>&1 || true
    fi
    # Also when stopped half-way through pg_start.
    if [[ -n "${PG_DIR:-}" ]]; then rm -rf "$PG_DIR"; fi
    PG_DIR=""
}

psql_run() {
    PGPASSWORD="$PG_PASSWORD" psql -X -q -v ON_ERROR_STOP=1 -h 127.0.0.1 -p "$PG_PORT" -U postgres "$@"
}

# create_store DBNAME [with-sample]
create_store() {
    psql_run -d postgres -c "CREATE DATABASE $1" >/dev/null
    psql_run -d "$1" -f "$ROOT/db/schema.sql" >/dev/null
    if [[ "${2:-}" == with-sample ]]; then psql_run -d "$1" -f "$ROOT/db/sample.sql" >/dev/null; fi
}
