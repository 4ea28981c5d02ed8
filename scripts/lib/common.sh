# Shared by scripts/test and scripts/demo: installing what is missing, building, and a private
# PostgreSQL cluster on a free loopback port that is stopped on every exit path.

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
PG_BIN="${PG_BIN:-/usr/lib/postgresql/15/bin}"
PG_PASSWORD="${PG_PASSWORD:-K72PARVINE38}"

# Debian packages the programs build and run with (all that scripts/demo needs), and those that
# the tests, the checks and the packaging add.
PACKAGES=(
    build-essential cmake ninja-build pkg-config
    postgresql-15 libpq-dev
    libcurl4-openssl-dev libssl-dev zlib1g-dev libbrotli-dev
    nlohmann-json3-dev libcpp-httplib-dev
    qt6-base-dev libqt6opengl6-dev libgl-dev
    libsystemd-dev
    ccache curl iproute2
)
TEST_PACKAGES=(
    libgtest-dev libgmock-dev libbenchmark-dev
    xvfb xauth
    clang libclang-rt-14-dev clang-format
    lintian debootstrap
    librsvg2-bin
)

log() { printf '==> %s\n' "$*" >&2; }

# apt waits this long for another apt or dpkg (an unattended upgrade, say) to finish.
APT_LOCK_WAIT=900

# install_missing [PACKAGE...]: installs those of the packages (PACKAGES and TEST_PACKAGES by
# default) that are missing, waiting for the package lock when another apt holds it and showing
# how much comes and how far it is. The PostgreSQL server comes without a cluster of its own:
# the scripts run private ones, and a store's computer wants no database started at boot by a
# demo.
install_missing() {
    (($#)) || set -- "${PACKAGES[@]}" "${TEST_PACKAGES[@]}"
    local missing=() p
    for p in "$@"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
    done
    ((${#missing[@]})) || return 0
    log "installing: ${missing[*]}"
    if [[ $(id -u) -ne 0 ]]; then
        echo "missing packages (${missing[*]}); run as root or install them" >&2
        return 1
    fi
    export DEBIAN_FRONTEND=noninteractive
    local apt=(apt-get -q -o "DPkg::Lock::Timeout=$APT_LOCK_WAIT")
    local tries=0
    # apt-get update takes the lists' lock, which DPkg::Lock::Timeout does not wait for.
    until "${apt[@]}" update >/tmp/apt-update.$$ 2>&1; do
        if ! grep -q 'Could not get lock' /tmp/apt-update.$$ || ((++tries * 10 >= APT_LOCK_WAIT)); then
            cat /tmp/apt-update.$$ >&2
            rm -f /tmp/apt-update.$$
            return 1
        fi
        ((tries == 1)) && log "another apt is running; waiting for it"
        sleep 10
    done
    rm -f /tmp/apt-update.$$
    local no_cluster=/etc/postgresql-common/createcluster.d/scanntech-monitor-no-main-cluster.conf
    if [[ " ${missing[*]} " == *" postgresql-15 "* && ! -e "$no_cluster" ]]; then
        mkdir -p "$(dirname "$no_cluster")"
        printf '# Made by the Scanntech monitor'"'"'s scripts while they install postgresql-15.\ncreate_main_cluster = false\n' \
            >"$no_cluster"
    else
        no_cluster=""
    fi
    # The summary (how many packages, how many MB to fetch and on disk) as apt says it, then the
    # download's and the installation's progress in steps of 10 per cent.
    local status_file
    status_file="$(mktemp)"
    { local s=0
      "${apt[@]}" install -y --no-install-recommends -o APT::Status-Fd=3 "${missing[@]}" \
        3> >(awk -F: '$1 == "dlstatus" || $1 == "pmstatus" {
                 step = $1 == "dlstatus" ? "downloading" : "installing"
                 p = int($3 / 10) * 10
                 if (step != last_step || p > last) {
                     printf "==> %s: %d%%\n", step, p > "/dev/stderr"; fflush("/dev/stderr")
                     last_step = step; last = p
                 }
             }') || s=$?
      echo "$s" >"$status_file"; } |
        grep --line-buffered -E '^([0-9]+ upgraded|Need to get|After this operation)' >&2 || true
    local status
    status="$(cat "$status_file")"
    rm -f "$status_file"
    [[ -n "$no_cluster" ]] && rm -f "$no_cluster"
    if ((status != 0)); then
        log "apt-get install failed (status $status)"
        return 1
    fi
    log "installed ${#missing[@]} packages and what they need"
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

# listening PID PORT: waits until the server PID accepts connections on PORT (0) or has ended
# (1: it lost the port to another process between free_port and its bind, and whoever started
# it tries another port).
listening() {
    local pid="$1" port="$2"
    for _ in $(seq 1 300); do
        kill -0 "$pid" 2>/dev/null || return 1
        if (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; then
            # Still ours: a server that could not bind ends at once.
            kill -0 "$pid" 2>/dev/null && return 0
            return 1
        fi
        sleep 0.1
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
