#!/usr/bin/env bash
# deps.sh: zlib, libopenmpt and liblzma (the xz decoder that unpacks the
# page's data) for the browser, compiled with emcc from Debian's source
# packages (the same versions the native build links), once.
# Usage: deps.sh CACHE_DIR. Prints nothing but progress; the libraries end up
# in CACHE_DIR/<key>/{include,lib}, where the key names the emcc version and
# the zlib and libopenmpt versions, and a later run with the same key reuses
# them; liblzma is added to the folder when it lacks it.
set -euo pipefail
cache=$1
mkdir -p "$cache"
emver=$(emcc -dumpversion)
work="$cache/src"
. "$(dirname "$0")/../tools/debian-source.sh"

xver=$(native_version liblzma5)
key="emcc$emver-zlib${zver//:/_}-openmpt$mver"
out="$cache/$key"
if [ -f "$out/done" ] && [ -f "$out/lib/liblzma.a" ]; then
    echo "$out"
    exit 0
fi

echo "Building the browser's libraries into $out (once)" >&2
debsrc_init "$work"

export NODE_PATH=${NODE_PATH:-/usr/share/nodejs}
export NODE_OPTIONS=--no-experimental-fetch
jobs=$(nproc 2>/dev/null || echo 2)

if [ ! -f "$out/done" ]; then
rm -rf "$out.tmp" && mkdir -p "$out.tmp"

zsrc=$(fetch_source zlib "$zver")
(cd "$zsrc" && emconfigure ./configure --static --prefix="$out.tmp" >/dev/null &&
    emmake make -j"$jobs" libz.a >/dev/null && emmake make install >/dev/null) >&2

msrc=$(fetch_source libopenmpt "$mver")
(cd "$msrc" && emconfigure ./configure --prefix="$out.tmp" "${openmpt_options[@]}" >/dev/null &&
    emmake make -j"$jobs" >/dev/null && emmake make install >/dev/null) >&2

touch "$out.tmp/done"
rm -rf "$out" && mv "$out.tmp" "$out"
rm -rf "$zsrc" "$msrc"
fi

# liblzma alone: the decoder, no programs, no threads.
if [ ! -f "$out/lib/liblzma.a" ]; then
    xsrc=$(fetch_source xz-utils "$xver")
    (cd "$xsrc" && emconfigure ./configure --prefix="$out" --disable-shared --enable-static --disable-threads \
        --disable-xz --disable-xzdec --disable-lzmadec --disable-lzmainfo --disable-lzma-links --disable-scripts \
        --disable-doc --disable-nls --disable-encoders >/dev/null &&
        emmake make -j"$jobs" -C src/liblzma >/dev/null && emmake make -C src/liblzma install >/dev/null) >&2
    rm -rf "$xsrc"
fi
echo "$out"
