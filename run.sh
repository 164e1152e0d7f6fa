#!/usr/bin/env bash
# run.sh: set-up from nothing. "play" installs what is missing, builds, writes
# the data set and plays the show; "test" installs, builds with sanitizers and
# runs every test (the browser build's too); "web" builds the show for a web
# browser into a static folder and serves it on this machine; "dist" writes
# the release archives into dist/.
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
    cp web/index.html web/pyx-*.js "$site/"
    "$forge" --check "$data" >build-web/check.txt
    nice -n 19 python3 web/pack.py "$data" "$site" build-web/pyx.js build-web/pyx.wasm build-web/check.txt
}

# The Linux release: build-dist/pyx, with SDL2 and libopenmpt compiled from
# Debian's sources (release/deps.sh, once into $dist_cache) and linked in with
# zlib and the C++ runtime, so that it needs nothing but the C library.
dist_cache=${PYX_DIST_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/pyx-dist}
dist_deps=""
build_linux_release() {
    packages+=(xz-utils zip unzip)
    install_missing
    dist_deps=$(nice -n 19 bash release/deps.sh "$dist_cache" | tail -1)
    PKG_CONFIG_LIBDIR="$dist_deps/lib/pkgconfig" build build-dist Release "" -DPYX_BUILD_TESTS=OFF \
        -DPYX_BUILD_BENCH=OFF -DZLIB_LIBRARY="$(gcc -print-file-name=libz.a)" \
        -DCMAKE_EXE_LINKER_FLAGS="-static-libstdc++ -static-libgcc" -- pyx
}

# The viewer's README.txt of a release for PROGRAM (how it is started there).
viewer_text() {  # viewer_text PROGRAM START FFMPEG LIBRARIES
    local program=${1//\\/\\\\}  # a backslash stands for itself in sed's replacement
    sed -e "s|@VERSION@|$version|; s|@PROGRAM@|$program|g; s|@FFMPEG@|$3|; s|@LIBRARIES@|$4|; s|@ESC@|$escape_step|g" \
        -e "/@START@/{r /dev/stdin" -e "d}" release/README.txt <<<"$2"
}

# Writes dist/: the Linux archive, the Windows one, the web site's, and
# their SHA256SUMS. Each archive holds one
# folder named as the archive; files are stored in name order with the
# commit's time, so the same commit gives the same archives.
version="" escape_step=""
write_dist() {
    version=$(build-dist/pyx --version | sed -n 's/^pyx //p')
    [ -n "$version" ] || { echo "build-dist/pyx has no version"; exit 1; }
    local when stage=build-dist/stage name
    # The clock step at which Escape ends a recording once the end
    # scroller's text has passed, for the viewers' text.
    escape_step=$("$forge" --check "$data" | sed -n 's/^show length with one end-scroller pass: \([0-9.]*\) s.*/\1/p')
    escape_step=$(awk -v s="$escape_step" 'BEGIN { printf "%d", s * 70 + 70 }')
    when=$(git log -1 --format=%ct 2>/dev/null || date +%s)
    rm -rf dist "$stage" && mkdir -p dist "$stage"
    echo "Packing the releases of pyx $version into dist/"

    name=pyx-$version-linux-x86_64
    mkdir -p "$stage/$name/licences"
    install -m 755 -s build-dist/pyx "$stage/$name/pyx"
    cp -r "$data" "$stage/$name/data"
    cp "$dist_deps"/licences/* "$stage/$name/licences/"
    cp /usr/share/doc/zlib1g/copyright "$stage/$name/licences/zlib.txt"
    cp /usr/share/doc/libstdc++6/copyright "$stage/$name/licences/libstdc++.txt"
    viewer_text ./pyx "On Linux, in this folder:

    ./pyx

(or start it from anywhere by its path)." "the ffmpeg package" "SDL2, libopenmpt, zlib and the GNU C++ runtime" \
        >"$stage/$name/README.txt"
    find "$stage/$name" -exec touch -h -d "@$when" {} +
    # The folders, then the files grouped by kind, which packs a little
    # tighter than by folder.
    (cd "$stage" && { find "$name" -type d | LC_ALL=C sort
                      find "$name" -type f | awk -F/ '{ n = split($NF, p, "."); print p[n] "\t" $0 }' |
                          LC_ALL=C sort | cut -f2; }) >"$stage/order"
    tar -C "$stage" --no-recursion --owner=0 --group=0 --numeric-owner -cf - -T "$stage/order" |
        xz --lzma2=preset=9e,lc=4 --threads=1 >"dist/$name.tar.xz"

    name=pyx-$version-windows-x64
    mkdir -p "$stage/$name"
    cp build-win/pyx.exe "$stage/$name/pyx.exe"
    cp -r "$data" "$stage/$name/data"
    cp -r build-win/licences "$stage/$name/licences"
    viewer_text '.\pyx' "Double-click pyx.exe, or in a console (cmd or PowerShell) in this folder:

    .\pyx" "ffmpeg.exe" "SDL2, libopenmpt, zlib, the mingw-w64 runtime and the GNU C++ runtime" |
        sed 's/$/\r/' >"$stage/$name/README.txt"
    find "$stage/$name" -exec touch -h -d "@$when" {} +
    (cd "$stage" && find "$name" | LC_ALL=C sort | zip -X -q -9 "$root/dist/$name.zip" -@)

    name=pyx-$version-web
    cp -r build-web/site "$stage/$name"
    find "$stage/$name" -exec touch -h -d "@$when" {} +
    (cd "$stage" && find "$name" | LC_ALL=C sort | zip -X -q -9 "$root/dist/$name.zip" -@)

    (cd dist && sha256sum -- *.tar.xz *.zip >SHA256SUMS)
    ls -l dist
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

# The Windows archive unpacked, and its pyx.exe under Wine against the Linux
# program $forge sits beside: the same recordings, messages and
# previous-part key, and a window under Xvfb.
test_win() {
    packages+=(wine wine64 xvfb x11-utils)
    install_missing
    local unpacked=build-win/unpacked
    rm -rf "$unpacked" && mkdir -p "$unpacked"
    unzip -q dist/pyx-*-windows-x64.zip -d "$unpacked"
    local program=("$unpacked"/pyx-*-windows-x64)
    bash win/test-wine.sh "${program[0]}/pyx.exe" "$(dirname "$forge")/pyx" "${program[0]}/data" build-win/wine-test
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
    status=0
    stage "build and tests under AddressSanitizer and UndefinedBehaviorSanitizer"
    # Every test under AddressSanitizer and UndefinedBehaviorSanitizer, with
    # the float-to-integer overflow check GCC leaves out of "undefined".
    build build-asan RelWithDebInfo "address,undefined,float-cast-overflow" -DPYX_BUILD_BENCH=OFF
    ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1 \
        ctest --test-dir build-asan --output-on-failure -j "$jobs"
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
    # The release archives as run.sh dist writes them, each unpacked and
    # played: the Linux program without this machine's libraries, its
    # recordings against the sanitizer build's; the site folder in the page
    # tests below.
    stage "the Linux program of the release"
    build_linux_release
    stage "the Windows program"
    build_win
    write_dist
    stage "the Linux archive, played"
    bash release/test-linux.sh dist/pyx-*-linux-x86_64.tar.xz build-asan/pyx "$forge" "$data" || status=1
    # pyx.exe as the Windows archive holds it, under Wine against build-asan/pyx.
    stage "the Windows archive, played under Wine"
    test_win
    web_release=$(mktemp -d)
    unzip -q dist/pyx-*-web.zip -d "$web_release"
    stage "page tests"
    [ -f "$web_cache/npm/node_modules/puppeteer-core/package.json" ] ||
        npm install --prefix "$web_cache/npm" --no-audit --no-fund --silent puppeteer-core@24.22.0 >/dev/null
    pulse=$(mktemp -d)
    XDG_RUNTIME_DIR=$pulse pulseaudio --daemonize=yes --exit-idle-time=-1 --disallow-exit -n \
        --load="module-native-protocol-unix socket=$pulse/native auth-anonymous=1" \
        --load="module-null-sink sink_name=null" --load="module-always-sink" 2>/dev/null
    # page_test [SITE] [options]: build-web/site unless a site folder is named.
    page_test() {
        local site=build-web/site
        [ $# -gt 0 ] && [ -d "$1" ] && { site=$1; shift; }
        NODE_PATH="$web_cache/npm/node_modules" node web/test-page.cjs "$site" "$@"
    }
    for browser in chromium firefox; do
        PULSE_SERVER=unix:$pulse/native page_test "build-web/page-$browser.png" --browser "$browser" || status=1
        PULSE_SERVER=unix:/nonexistent page_test --browser "$browser" --no-sound || status=1
    done
    page_test --phone || status=1
    PULSE_SERVER=unix:$pulse/native page_test "$web_release"/pyx-*-web --browser chromium || status=1
    rm -rf "$web_release"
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
dist)
    stage "packages"
    install_missing
    stage "the data set"
    build build Release "" -DPYX_BUILD_TESTS=OFF -DPYX_BUILD_BENCH=OFF -- pyx pyx-forge
    write_data
    stage "the Linux program"
    build_linux_release
    stage "the Windows program"
    build_win
    stage "the browser build"
    build_web
    stage "the archives"
    write_dist
    stage "done"
    ;;
*)
    echo "usage: bash run.sh play | test | web | dist" >&2
    exit 2
    ;;
esac
