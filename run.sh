#!/usr/bin/env bash
# run.sh: set-up from nothing. "play" installs what is missing, builds, writes
# the data set and plays the show; "test" installs, builds with sanitizers and
# runs every test (the browser build's too); "web" builds the show for a web
# browser into a static folder and serves it on this machine.
set -euo pipefail
cd "$(dirname "$0")"
root=$(pwd)

packages=(cmake ninja-build g++ pkg-config zlib1g-dev libsdl2-dev libopenmpt-dev ffmpeg
          libgtest-dev libbenchmark-dev lib3ds-dev assimp-testmodels imagemagick gzip
          clang libclang-rt-dev)

install_missing() {
    local missing=()
    for p in "${packages[@]}"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
    done
    if [ ${#missing[@]} -gt 0 ]; then
        echo "Installing: ${missing[*]}"
        local sudo=""
        [ "$(id -u)" -eq 0 ] || sudo="sudo"
        $sudo apt-get update -qq
        DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${missing[@]}" </dev/null
    fi
}

jobs=$(nproc 2>/dev/null || echo 2)

# A line on where a long run stands, with the minutes it has taken so far.
stage() { printf '== %s (%d:%02d)\n' "$1" $((SECONDS / 60)) $((SECONDS % 60)); }

# The browser build's tools, and the data set that both builds read.
web_packages=(emscripten chromium dpkg-dev)
web_cache=${PYX_WEB_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/pyx-web}
data="$root/show-data"
forge=build/pyx-forge  # the forge that writes the data set
has_data() { [ -d "$data" ] && ls "$data" | grep -qix 'pyx.ini'; }
write_data() {
    if ! has_data; then
        echo "Writing the data set to $data"
        "$forge" "$data"
    fi
    has_data || { echo "No data set in $data"; exit 1; }
}

# Builds the show for the browser into build-web/site (the page, the engine
# and the data set packed by web/pack.py), and pyx-node.js for node. zlib,
# libopenmpt and liblzma are compiled once into $web_cache, outside the clone.
build_web() {
    packages+=("${web_packages[@]}")
    command -v node >/dev/null || packages+=(nodejs)
    command -v npm >/dev/null || packages+=(npm)
    install_missing
    # The tests' run has a forge of its own already built.
    [ "$forge" != build/pyx-forge ] || build build Release "" -DPYX_BUILD_TESTS=OFF -DPYX_BUILD_BENCH=OFF -- pyx pyx-forge
    write_data
    # Debian's emscripten: node must find the modules Debian installs, and
    # must not take over fetch.
    export NODE_PATH=/usr/share/nodejs NODE_OPTIONS=--no-experimental-fetch
    local deps
    deps=$(nice -n 19 bash web/deps.sh "$web_cache" | tail -1)
    emcmake cmake -S . -B build-web -G Ninja -DCMAKE_BUILD_TYPE=Release -DPYX_WEB_DEPS="$deps" >/dev/null
    cmake --build build-web -j "$jobs" --target pyx pyx-node
    # The page, and the engine and data set compressed under names of their
    # content, with the chapters' times from the data set's own timeline.
    local site=build-web/site
    rm -rf "$site" && mkdir -p "$site"
    cp web/index.html web/pyx-page.js web/pyx-audio.js "$site/"
    "$forge" --check "$data" >build-web/check.txt
    nice -n 19 python3 web/pack.py "$data" "$site" build-web/pyx.js build-web/pyx.wasm build-web/check.txt
}

# The Windows program: build-win/pyx.exe, cross-compiled with mingw-w64 and
# linked statically, with the licence texts of everything it carries in
# build-win/licences/ (listed in build-win/licences.txt). zlib, libopenmpt
# and SDL2 are compiled for Windows once into $win_cache, outside the clone.
win_packages=(g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix dpkg-dev)
win_cache=${PYX_WIN_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/pyx-win}
build_win() {
    packages+=("${win_packages[@]}")
    install_missing
    local deps
    deps=$(nice -n 19 bash win/deps.sh "$win_cache" | tail -1)
    cmake -S . -B build-win -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_TOOLCHAIN_FILE=win/toolchain.cmake \
        -DPYX_WIN_DEPS="$deps" >/dev/null
    cmake --build build-win -j "$jobs" --target pyx
    # The licences of what pyx.exe carries: the three libraries', and those
    # of the compiler's runtime linked in (mingw-w64's runtime and
    # winpthreads; libstdc++ and libgcc under GCC's runtime library exception).
    rm -rf build-win/licences && cp -r "$deps/licences" build-win/licences
    cp /usr/share/doc/mingw-w64-common/copyright build-win/licences/mingw-w64-runtime.txt
    cp /usr/share/doc/gcc-mingw-w64-base/copyright build-win/licences/gcc-runtime.txt
    (cd build-win && ls licences/* >licences.txt)
}

# pyx.exe under Wine against the Linux program $forge sits beside: the same
# recordings, messages and previous-part key, and a window under Xvfb.
test_win() {
    packages+=(wine wine64 xvfb x11-utils)
    build_win
    write_data
    bash win/test-wine.sh build-win/pyx.exe "$(dirname "$forge")/pyx" "$data" build-win/wine-test
}

build() {  # build DIR BUILD_TYPE SANITIZE [extra cmake args] [-- targets]
    local dir=$1 type=$2 san=$3
    shift 3
    local args=() targets=()
    while [ $# -gt 0 ] && [ "$1" != "--" ]; do args+=("$1"); shift; done
    [ $# -gt 0 ] && { shift; targets=("$@"); }
    # The sanitizer builds keep line tables only (-g1): their reports still
    # name file and line, and the build takes about a third less time.
    [ "$type" != RelWithDebInfo ] ||
        args+=(-DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG" -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG")
    cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE="$type" -DPYX_SANITIZE="$san" "${args[@]}" >/dev/null
    if [ ${#targets[@]} -gt 0 ]; then
        cmake --build "$dir" -j "$jobs" --target "${targets[@]}"
    else
        cmake --build "$dir" -j "$jobs"
    fi
}

case "${1:-}" in
play)
    install_missing
    build build Release "" -DPYX_BUILD_TESTS=OFF -DPYX_BUILD_BENCH=OFF
    write_data
    if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
        exec build/pyx --data "$data"
    else
        # Headless, one tick per frame: Escape at the tick where the end
        # scroller has shown its text once, as the timeline check counts it.
        secs=$(build/pyx-forge --check "$data" | sed -n 's/^show length with one end-scroller pass: \([0-9.]*\) s.*/\1/p')
        [ -n "$secs" ] || { echo "The timeline check failed"; exit 1; }
        end=$(awk -v s="$secs" 'BEGIN { printf "%d", s * 70 + 70 }')
        echo "No display: recording the show to $root/show.mp4 (${secs} s)"
        exec build/pyx --data "$data" --record "$root/show.mp4" --key "ESC@$end"
    fi
    ;;
test)
    stage "packages"
    install_missing
    stage "build and tests under AddressSanitizer and UndefinedBehaviorSanitizer"
    # Every test under AddressSanitizer and UndefinedBehaviorSanitizer, with
    # the float-to-integer overflow check GCC leaves out of "undefined".
    build build-asan RelWithDebInfo "address,undefined,float-cast-overflow" -DPYX_BUILD_BENCH=OFF
    ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1 \
        ctest --test-dir build-asan --output-on-failure -j "$jobs"
    # pyx.exe cross-compiled, and run under Wine against build-asan/pyx.
    stage "Windows build under Wine"
    forge=build-asan/pyx-forge
    test_win
    # Every file reader's libFuzzer target (clang), 30 s each from the seeds
    # the forge writes; a finding fails the run.
    stage "fuzzing"
    build build-fuzz RelWithDebInfo "address,undefined" -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
        -DPYX_FUZZ=ON -DPYX_BUILD_TESTS=OFF -DPYX_BUILD_BENCH=OFF
    bash fuzz/fuzz.sh build-fuzz 30
    # The threaded clock and player tests again under ThreadSanitizer.
    if [ -d tests/clock ]; then
        stage "clock tests under ThreadSanitizer"
        build build-tsan RelWithDebInfo "thread" -DPYX_BUILD_BENCH=OFF -- test_clock
        TSAN_OPTIONS=halt_on_error=1 ctest --test-dir build-tsan --output-on-failure -R '^clock$'
    fi
    # The browser build in headless Chromium and Firefox ESR: with a sound
    # output (a pulseaudio server with a null sink, of this run's own),
    # without one, and on a phone's screen.
    stage "browser build"
    packages+=(firefox-esr pulseaudio)
    forge=build-asan/pyx-forge
    build_web
    stage "page tests"
    [ -f "$web_cache/npm/node_modules/puppeteer-core/package.json" ] ||
        npm install --prefix "$web_cache/npm" --no-audit --no-fund --silent puppeteer-core@24.22.0 >/dev/null
    pulse=$(mktemp -d)
    XDG_RUNTIME_DIR=$pulse pulseaudio --daemonize=yes --exit-idle-time=-1 --disallow-exit -n \
        --load="module-native-protocol-unix socket=$pulse/native auth-anonymous=1" \
        --load="module-null-sink sink_name=null" --load="module-always-sink" 2>/dev/null
    page_test() { NODE_PATH="$web_cache/npm/node_modules" node web/test-page.cjs build-web/site "$@"; }
    status=0
    for browser in chromium firefox; do
        PULSE_SERVER=unix:$pulse/native page_test "build-web/page-$browser.png" --browser "$browser" || status=1
        PULSE_SERVER=unix:/nonexistent page_test --browser "$browser" --no-sound || status=1
    done
    page_test --phone || status=1
    XDG_RUNTIME_DIR=$pulse PULSE_SERVER=unix:$pulse/native pulseaudio --kill 2>/dev/null || true
    rm -rf "$pulse"
    stage "done"
    exit $status
    ;;
web)
    build_web
    port=${PYX_WEB_PORT:-8080}
    echo "The show for a browser is in $root/build-web/site (any static server can host it)."
    echo "Serving it at http://127.0.0.1:$port/ (Ctrl-C stops)"
    exec python3 -m http.server "$port" --bind 127.0.0.1 --directory build-web/site
    ;;
*)
    echo "usage: bash run.sh play | test | web" >&2
    exit 2
    ;;
esac
