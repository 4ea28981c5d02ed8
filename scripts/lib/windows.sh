# Shared by scripts/windows-deps and scripts/test-windows: the MinGW-w64 cross tools, Wine, and the
# Windows builds of libpq, libcurl, Qt (qtbase) and GoogleTest made from Debian's own source
# packages.

WIN_HOST=x86_64-w64-mingw32
WIN_PACKAGES=(g++-mingw-w64-x86-64-posix mingw-w64-tools wine wine64 dpkg-dev xz-utils bison flex wixl
    fonts-wine x11-utils netpbm xdotool)
# The tray program needs Qt's base module built for Windows: the longest step by far (about 22
# minutes on two cores, once per machine). MONITOR_WIN_TRAY=0 leaves it out, and with it
# scanntech-monitor.exe, its tests, the real-window test and the installer's tray payload.
WIN_TRAY="${MONITOR_WIN_TRAY:-1}"
# Outside the repository, shared by every checkout on the machine; keyed by source version below.
WIN_CACHE="${MONITOR_WIN_CACHE:-${XDG_CACHE_HOME:-/var/cache}/scanntech-monitor/mingw}"
WIN_NICE=(nice -n 10)

# apt-get source needs deb-src lines; adds them for the suites the machine already uses.
ensure_deb_src() {
    if apt-get indextargets --format '$(IDENTIFIER)' 2>/dev/null | grep -qx Sources; then return 0; fi
    [[ $(id -u) -eq 0 ]] || { echo "apt has no deb-src lines; run as root or add them" >&2; return 1; }
    local file=/etc/apt/sources.list.d/scanntech-monitor-src.sources
    log "adding deb-src lines in $file"
    : >"$file"
    local src
    for src in /etc/apt/sources.list.d/*.sources; do
        [[ "$src" == "$file" ]] && continue
        grep -q '^URIs:.*debian' "$src" || continue
        # Same stanzas, source type; stanzas are separated by blank lines.
        awk 'BEGIN { RS=""; ORS="\n\n" } /URIs:[^\n]*debian/ { sub(/Types: deb/, "Types: deb-src"); print }' \
            "$src" >>"$file"
    done
    if [[ -f /etc/apt/sources.list ]]; then
        grep -E '^deb [^#]*debian' /etc/apt/sources.list | sed 's/^deb /deb-src /' \
            >/etc/apt/sources.list.d/scanntech-monitor-src.list || true
    fi
    apt-get update -q >/dev/null
}

# Every source version apt knows of PACKAGE, the one matching the installed BINARY first: the
# security pool is not always reachable where the main one is.
source_versions() {
    local pkg="$1" binary="$2"
    { dpkg-query -W -f='${Version}\n' "$binary" 2>/dev/null || true
      apt-cache showsrc "$pkg" | awk '/^Version:/ { print $2 }'; } | awk 'NF && !seen[$0]++'
}

# fetch_source PACKAGE BINARY DIR: unpacks one of Debian's source versions of PACKAGE (patches
# applied) into DIR and prints the version it got.
fetch_source() {
    local pkg="$1" binary="$2" dir="$3" version
    for version in $(source_versions "$pkg" "$binary"); do
        rm -rf "$dir"
        mkdir -p "$dir"
        if (cd "$dir" && apt-get source -q --only-source "$pkg=$version" >fetch.log 2>&1); then
            echo "$version"
            return 0
        fi
    done
    cat "$dir/fetch.log" >&2
    return 1
}

# cached NAME PACKAGE BINARY: prints the prefix of NAME already built from one of PACKAGE's
# source versions, if any.
cached() {
    local version
    for version in $(source_versions "$2" "$3"); do
        if [[ -f "$WIN_CACHE/$1-$version/.done" ]]; then
            echo "$WIN_CACHE/$1-$version"
            return 0
        fi
    done
    return 1
}

# from_source NAME PACKAGE BINARY BUILDER: builds NAME unless cached; BUILDER runs in the
# unpacked source folder with PREFIX and LOGS set, and prints nothing. Prints the prefix.
from_source() {
    local name="$1" pkg="$2" binary="$3" builder="$4" work version srcdir
    cached "$name" "$pkg" "$binary" && return 0
    work="$WIN_CACHE/src/$name"
    version="$(fetch_source "$pkg" "$binary" "$work")" || return 1
    log "building $name $version for Windows (once per machine)"
    srcdir="$(find "$work" -mindepth 1 -maxdepth 1 -type d | head -1)"
    local prefix="$WIN_CACHE/$name-$version"
    rm -rf "$prefix"
    (cd "$srcdir" && PREFIX="$prefix" LOGS="$work" "$builder") || return 1
    touch "$prefix/.done"
    rm -rf "$work"
    echo "$prefix"
}

# logged FILE COMMAND...: runs quietly, showing the end of FILE when it fails.
logged() {
    local file="$1"
    shift
    "$@" >>"$file" 2>&1 || { tail -40 "$file" >&2; return 1; }
}

jobs_flag() { echo "-j$(nproc)"; }

libpq_builder() {
    logged "$LOGS/build.log" "${WIN_NICE[@]}" ./configure --host="$WIN_HOST" --prefix="$PREFIX" \
        --without-readline --without-zlib --without-icu --without-openssl --without-gssapi \
        --without-ldap --without-lz4 --without-zstd --disable-nls || return 1
    local dir
    for dir in src/include src/common src/port src/interfaces/libpq; do
        logged "$LOGS/build.log" "${WIN_NICE[@]}" make -C "$dir" "$(jobs_flag)" || return 1
    done
    logged "$LOGS/build.log" make -C src/include install || return 1
    logged "$LOGS/build.log" make -C src/interfaces/libpq install || return 1
}

curl_builder() {
    logged "$LOGS/build.log" "${WIN_NICE[@]}" ./configure --host="$WIN_HOST" --prefix="$PREFIX" \
        --with-schannel --without-openssl --without-gnutls --without-wolfssl --without-mbedtls \
        --without-rustls --without-bearssl --without-libpsl --without-brotli --without-zstd \
        --without-nghttp2 --without-nghttp3 --without-ngtcp2 --without-libssh2 --without-libssh \
        --without-librtmp --without-libidn2 --without-zlib --disable-ldap --disable-ldaps \
        --disable-rtsp --disable-dict --disable-telnet --disable-tftp --disable-pop3 \
        --disable-imap --disable-smtp --disable-gopher --disable-mqtt --disable-smb \
        --disable-manual --enable-static --disable-shared || return 1
    logged "$LOGS/build.log" "${WIN_NICE[@]}" make -C lib "$(jobs_flag)" || return 1
    logged "$LOGS/build.log" make -C lib install || return 1
    logged "$LOGS/build.log" make -C include install || return 1
    logged "$LOGS/build.log" make install-pkgconfigDATA || return 1
}

# GoogleTest from the sources libgtest-dev ships; keyed by that package's version.
build_gtest() {
    local version prefix
    version="$(dpkg-query -W -f='${Version}' libgtest-dev)"
    prefix="$WIN_CACHE/googletest-$version"
    if [[ ! -f "$prefix/.done" ]]; then
        log "building GoogleTest $version for Windows (once per machine)"
        local work="$WIN_CACHE/src/googletest"
        rm -rf "$work" "$prefix"
        mkdir -p "$work"
        logged "$work/build.log" "${WIN_NICE[@]}" cmake -S /usr/src/googletest -B "$work" -G Ninja \
            -DCMAKE_TOOLCHAIN_FILE="$ROOT/cmake/mingw-w64.cmake" -DCMAKE_BUILD_TYPE=Release \
            -DCMAKE_INSTALL_PREFIX="$prefix" -Dgtest_disable_pthreads=OFF || return 1
        logged "$work/build.log" "${WIN_NICE[@]}" cmake --build "$work" || return 1
        logged "$work/build.log" cmake --install "$work" || return 1
        touch "$prefix/.done"
        rm -rf "$work"
    fi
    echo "$prefix"
}

# nlohmann-json is headers only: Debian's own headers and CMake package, under a prefix of their
# own so that the cross build never sees the rest of /usr/include.
stage_nlohmann_json() {
    local version prefix
    version="$(dpkg-query -W -f='${Version}' nlohmann-json3-dev)"
    prefix="$WIN_CACHE/nlohmann-json-$version"
    if [[ ! -f "$prefix/.done" ]]; then
        rm -rf "$prefix"
        mkdir -p "$prefix/include" "$prefix/share/cmake"
        cp -r /usr/include/nlohmann "$prefix/include/"
        cp -r /usr/share/cmake/nlohmann_json "$prefix/share/cmake/"
        touch "$prefix/.done"
    fi
    echo "$prefix"
}

# with_progress FILE COMMAND...: like logged, and prints how far a ninja build has come, every
# tenth of the way.
with_progress() {
    local file="$1"
    shift
    "$@" 2>&1 | tee -a "$file" | awk '
        match($0, /^\[[0-9]+\/[0-9]+\]/) {
            split(substr($0, 2, RLENGTH - 2), n, "/")
            step = int(10 * n[1] / n[2])
            if (step > last) { last = step; printf "    %d%% (%d of %d)\n", 10 * step, n[1], n[2] > "/dev/stderr"; fflush("/dev/stderr") }
        }'
    local status=("${PIPESTATUS[@]}")
    ((status[0] == 0)) || { tail -40 "$file" >&2; return 1; }
}

# qtbase for the tray program: Widgets on the Windows platform plugin (desktop OpenGL, which that
# plugin does not compile without) and the offscreen plugin for the tests (which needs Qt's own
# FreeType); Debian's own Qt tools (moc, rcc, uic) stand in for the host ones. What the program
# does not use is left out, and tablet events too: Debian's source leaves out the Wintab headers
# the Windows plugin needs for them. Direct2D stays: without it QtGui leaves out the DirectWrite
# font database the Windows plugin links with; Direct2D 1.1 goes, and the Direct2D platform
# plugin with it.
qtbase_builder() {
    logged "$LOGS/build.log" "${WIN_NICE[@]}" cmake -S . -B build -G Ninja \
        -DCMAKE_TOOLCHAIN_FILE="$ROOT/cmake/mingw-w64.cmake" -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_INSTALL_PREFIX="$PREFIX" -DBUILD_SHARED_LIBS=ON \
        -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR="/usr/lib/$(gcc -dumpmachine)/cmake" \
        -DQT_BUILD_TESTS=OFF -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_BENCHMARKS=OFF \
        -DFEATURE_sql=OFF -DFEATURE_network=OFF -DFEATURE_dbus=OFF -DFEATURE_testlib=OFF \
        -DFEATURE_printsupport=OFF -DFEATURE_concurrent=OFF -DFEATURE_xml=OFF \
        -DFEATURE_tabletevent=OFF \
        -DFEATURE_opengl_desktop=ON -DFEATURE_vulkan=OFF -DFEATURE_direct2d1_1=OFF \
        -DFEATURE_freetype=ON -DFEATURE_system_freetype=OFF \
        -DFEATURE_fontconfig=OFF -DFEATURE_jpeg=OFF -DFEATURE_gif=OFF -DFEATURE_sqlmodel=OFF \
        -DFEATURE_zstd=OFF -DFEATURE_icu=OFF -DFEATURE_system_zlib=OFF -DFEATURE_system_png=OFF \
        -DFEATURE_system_pcre2=OFF -DFEATURE_system_harfbuzz=OFF || return 1
    with_progress "$LOGS/build.log" "${WIN_NICE[@]}" cmake --build build -- "$(jobs_flag)" || return 1
    logged "$LOGS/build.log" cmake --install build || return 1
}

# Sets WIN_DEPS, the ;-separated prefixes the toolchain file searches. The cache is locked while
# it is filled, so that two runs on one machine wait for each other instead of removing what the
# other is building.
build_windows_deps() {
    local libpq curl qt gtest json lock
    mkdir -p "$WIN_CACHE"
    exec {lock}>"$WIN_CACHE/.lock"
    if ! flock -n "$lock"; then
        log "waiting for another build of the Windows libraries ($WIN_CACHE)"
        flock "$lock"
    fi
    libpq="$(from_source libpq postgresql-15 postgresql-15 libpq_builder)"
    curl="$(from_source curl curl libcurl4 curl_builder)"
    qt=""
    if [[ "$WIN_TRAY" == 1 ]]; then
        qt="$(from_source qtbase qt6-base qt6-base-dev qtbase_builder)"
    fi
    gtest="$(build_gtest)"
    json="$(stage_nlohmann_json)"
    exec {lock}>&-
    WIN_DEPS="$libpq;$curl;${qt:+$qt;}$gtest;$json"
    WIN_QT="$qt"
    export WIN_DEPS WIN_QT
}
