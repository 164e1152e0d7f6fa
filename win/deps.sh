#!/usr/bin/env bash
# deps.sh: zlib, libopenmpt and SDL2 for Windows (x86-64), compiled with
# Debian's mingw-w64 cross compiler from Debian's source packages (the
# versions the native build links), static only, once.
# Usage: deps.sh CACHE_DIR. Prints the folder of the libraries last; they end
# up in CACHE_DIR/<key>/{include,lib,licences} (licences: the Debian copyright
# file of each), where the key names the compiler and the three libraries'
# versions, and a later run with the same key reuses them.
set -euo pipefail
cache=$1
mkdir -p "$cache"
host=x86_64-w64-mingw32
cc=$host-gcc-posix
cxx=$host-g++-posix
gccver=$($cc -dumpversion)
work="$cache/src"
. "$(dirname "$0")/../tools/debian-source.sh"

sver=$(native_version libsdl2-2.0-0)
key="mingw$gccver-zlib${zver//:/_}-openmpt$mver-sdl${sver//:/_}"
out="$cache/$key"
debsrc_start "$out" "the Windows libraries"
jobs=$(nproc 2>/dev/null || echo 2)
# Optimised, without debug information; a
# 32-byte vector on the stack, which Windows aligns to 16 bytes only, is
# moved with unaligned instructions.
export CFLAGS="-O2 -Wa,-muse-unaligned-vector-move" CXXFLAGS="-O2 -Wa,-muse-unaligned-vector-move"
rm -rf "$out.tmp" && mkdir -p "$out.tmp/licences"
# Each library's licence text travels with the program that carries it.
licence() { cp "$2" "$out.tmp/licences/$1"; }

# zlib: the static library alone.
zsrc=$(fetch_source zlib "$zver")
(cd "$zsrc" && CHOST=$host CC="$cc" AR="$host-ar" RANLIB="$host-ranlib" ./configure --static --prefix="$out.tmp" >/dev/null &&
    make -j"$jobs" libz.a >/dev/null && make install >/dev/null) >&2
licence zlib.txt "$zsrc/debian/copyright"

# libopenmpt: the library alone (tools/debian-source.sh has its options).
msrc=$(fetch_source libopenmpt "$mver")
(cd "$msrc" && ./configure --host=$host CC="$cc" CXX="$cxx" --prefix="$out.tmp" "${openmpt_options[@]}" >/dev/null &&
    make -j"$jobs" >/dev/null && make install >/dev/null) >&2
licence libopenmpt.txt "$msrc/debian/copyright"

# SDL2: video, audio, events, timers and threads with the Windows backends;
# no joystick, haptic, sensor, OpenGL or Vulkan.
ssrc=$(fetch_source libsdl2 "$sver")
(cd "$ssrc" && ./configure --host=$host CC="$cc" CXX="$cxx" --prefix="$out.tmp" --disable-shared --enable-static \
    --disable-joystick --disable-haptic --disable-hidapi --disable-sensor --disable-power \
    --disable-video-opengl --disable-video-opengles --disable-video-opengles1 --disable-video-opengles2 \
    --disable-video-vulkan >/dev/null &&
    make -j"$jobs" >/dev/null && make install >/dev/null) >&2
licence SDL2.txt "$ssrc/debian/copyright"

touch "$out.tmp/done"
rm -rf "$out" && mv "$out.tmp" "$out"
rm -rf "$zsrc" "$msrc" "$ssrc"
echo "$out"
