#!/usr/bin/env bash
# deps.sh: SDL2 and libopenmpt for the Linux release, compiled from Debian's
# source packages (the versions the native build links) as static libraries,
# once. SDL2 is configured to load every desktop library it can use (X11,
# Wayland, PulseAudio, PipeWire, ALSA, libdecor, ...) when it starts instead
# of linking them, so a program built on them needs nothing beyond the C
# library to start, plays headless on a bare system and opens a window and
# a sound device with whatever the desktop it runs on has. libopenmpt is
# built for XM modules alone (no MP3 or Vorbis decoders), SDL2 without the
# subsystems the show never opens (joysticks, haptics, sensors).
# Usage: deps.sh CACHE_DIR. Prints progress on standard error and the
# folder of include/, lib/ and lib/pkgconfig/ last, under CACHE_DIR/<key>
# where the key names the compiler and the library versions.
set -euo pipefail
cache=$1
mkdir -p "$cache"
work="$cache/src"
. "$(dirname "$0")/../tools/debian-source.sh"

sver=$(native_version libsdl2-2.0-0)
# The key's last figure counts changes of the recipe below.
key="gcc$(gcc -dumpversion)-sdl${sver//:/_}-openmpt$mver-2"
out="$cache/$key"
debsrc_start "$out" "the release's libraries"
jobs=$(nproc 2>/dev/null || echo 2)
rm -rf "$out.tmp" && mkdir -p "$out.tmp"

ssrc=$(fetch_source libsdl2 "$sver")
(cd "$ssrc" && ./configure --prefix="$out.tmp" --disable-shared --enable-static --with-pic \
    --enable-x11-shared --enable-wayland-shared --enable-libdecor-shared --enable-kmsdrm-shared \
    --enable-pulseaudio-shared --enable-pipewire-shared --enable-alsa-shared --enable-jack-shared \
    --enable-sndio-shared --enable-libsamplerate-shared --disable-esd --disable-arts --disable-nas \
    --disable-fusionsound --disable-ibus --disable-fcitx --disable-video-vulkan --disable-rpath \
    --disable-joystick --disable-haptic --disable-hidapi --disable-sensor >/dev/null &&
    make -j"$jobs" >/dev/null && make install >/dev/null) >&2

msrc=$(fetch_source libopenmpt "$mver")
(cd "$msrc" && ./configure --prefix="$out.tmp" --with-pic "${openmpt_options[@]}" >/dev/null &&
    make -j"$jobs" >/dev/null && make install >/dev/null) >&2

# The licences the release carries with them.
mkdir -p "$out.tmp/licences"
cp "$ssrc/debian/copyright" "$out.tmp/licences/SDL2.txt"
cp "$msrc/debian/copyright" "$out.tmp/licences/libopenmpt.txt"

# The libraries' descriptions (pkg-config, sdl2-config, CMake) name their
# final folder.
grep -rlI --null -F "$out.tmp" "$out.tmp" | xargs -0 -r sed -i "s|$out.tmp|$out|g"
touch "$out.tmp/done"
rm -rf "$out" && mv "$out.tmp" "$out"
rm -rf "$ssrc" "$msrc" "$work"/*.get
echo "$out"
