#!/usr/bin/env bash
# test-wine.sh: the Windows program under Wine against the Linux one.
# Usage: test-wine.sh PYX_EXE LINUX_PYX DATA_DIR [WORK_DIR] (pyx-forge beside
# LINUX_PYX gives the parts' times)
#   - a headless recording of a few seconds from each of several parts is the
#     same, frame for frame and byte for byte, as the Linux program's (one of
#     them read from a data folder and written to a folder whose names are
#     not ASCII);
#   - the messages of a table of runs that stop early (the help, a bad
#     option, a missing data file, a video with no ffmpeg on PATH) are the
#     Linux program's, with the same status, and nothing is played first;
#   - the previous-part key starts the show again at the part before;
#   - a windowed run under a virtual display shows the show: two screenshots
#     of its window, neither black and the two different.
# Wine runs in a prefix of this run's own, without standard input, each run
# under a time limit; its server is ended at the end.
set -euo pipefail
exe=$(realpath "$1")
linux=$(realpath "$2")
data=$(realpath "$3")
work=${4:-$(mktemp -d)}
rm -rf "$work" && mkdir -p "$work"
work=$(realpath "$work")

export WINEPREFIX="$work/prefix" WINEDEBUG=-all WINEARCH=win64
# No Mono or Gecko installer: the program needs neither.
export WINEDLLOVERRIDES="mscoree,mshtml="
# Nothing of this machine's PATH is on the program's: there is no ffmpeg.exe.
export WINEPATH=""
unset DISPLAY WAYLAND_DISPLAY
xvfb_pid=""
cleanup() {
    [ -z "$xvfb_pid" ] || kill "$xvfb_pid" 2>/dev/null || true
    xvfb_pid=""
    # The server of this prefix, and every program still running in it.
    timeout 30 wineserver -k 2>/dev/null || true
    timeout 30 wineserver -w 2>/dev/null || true
}
trap cleanup EXIT

failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
pass() { echo "ok: $*"; }

# wine PROGRAM ARGS, with a limit of $limit seconds, no standard input.
limit=240
win() { timeout -k 10 "$limit" wine "$@" </dev/null; }

echo "Making a Wine prefix in $WINEPREFIX"
timeout -k 10 300 wineboot --init </dev/null >/dev/null 2>&1 || { echo "wineboot failed"; exit 1; }

# 1. The same recordings: a few seconds from parts of each kind (software
# rasterizer, the stand-in card, pictures, the end), with a key pressed.
# One writes to a path in Windows' form (Z:\...), the last one reads its
# data through a folder and writes to one whose names are not ASCII.
ticks=210
"$(dirname "$linux")/pyx-forge" --check "$data" >"$work/timeline.txt"
# start_tick PART: the step PART starts at, from the timeline's "S s - E s".
start_tick() {
    awk -v p="$1" '$1 == p && / s - / { for (i = 2; i < NF; ++i) if ($(i + 1) == "s" && $(i + 2) == "-") {
        printf "%d", $i * 70 + 0.5; exit } }' "$work/timeline.txt"
}
ln -s "$data" "$work/données du spectacle"
mkdir -p "$work/récit ü"
for part in 1 6 11 15 18; do
    lin="$work/linux-$part" wdir="$work/windows-$part"
    # The keys' steps count from the show's start (70 a second): the part's
    # start from the forge's timeline.
    first=$(start_tick "$part")
    [ -n "$first" ] || { fail "part $part: not in the forge's timeline"; continue; }
    args=(--part "$part" --key "ESC@$((first + ticks))" --key "SPACE@$((first + 100))-$((first + 101))"
          --key "SPACE@$((first + 120))-$((first + 121))")
    (cd "$data" && timeout -k 10 600 "$linux" --record "$lin" "${args[@]}" >"$work/linux-$part.out" 2>&1 </dev/null) ||
        { fail "part $part: the Linux program failed"; cat "$work/linux-$part.out"; continue; }
    if [ "$part" = 18 ]; then
        wdir="$work/récit ü/part $part"
        (cd "$work" && win "$exe" --data "données du spectacle" --record "récit ü/part $part" "${args[@]}" \
            >"$work/windows-$part.out" 2>&1) || { fail "part $part: pyx.exe failed"; cat "$work/windows-$part.out"; continue; }
    else
        # Windows' own form of the path (Z:\...) for one of them.
        out=$wdir
        [ "$part" != 15 ] || out=$(winepath -w "$wdir" 2>/dev/null)
        (cd "$data" && win "$exe" --record "$out" "${args[@]}" >"$work/windows-$part.out" 2>&1) ||
            { fail "part $part: pyx.exe failed"; cat "$work/windows-$part.out"; continue; }
    fi
    frames=$(ls "$lin" | grep -c '^frame_' || true)
    if [ "$frames" -gt 0 ] && [ -s "$lin/audio.wav" ] && diff -rq "$lin" "$wdir" >"$work/diff-$part.txt"; then
        pass "part $part: the same $frames frames and audio.wav ($(stat -c %s "$lin/audio.wav") bytes)"
    else
        fail "part $part: the recordings differ ($frames frames on Linux)"
        head -5 "$work/diff-$part.txt" 2>/dev/null || true
    fi
done

# 2. Runs that stop before the show: the same words and status as on Linux,
# and what they left of a recording. A copy of the data set without the
# texture script that pyx.ini names stops with the system's fatal message.
cp -rs "$data/." "$work/broken"
script=$(sed -n 's/^TEXTURE_SCRIPT *\([^ \r]*\).*/\1/p' "$data/pyx.ini" | head -1)
script=$(cd "$work/broken" && find . -iname "${script##*\\}" | head -1)
[ -n "$script" ] && rm -f "$work/broken/$script" || fail "no texture script named in pyx.ini"
cases=(
    "help|.|--help"
    "unknown option|.|--frames 3"
    "bad part|.|--part 19"
    "missing data file|broken|--record $work/none-frames --key ESC@70"
    "video without ffmpeg|.|--record $work/none.mp4 --key ESC@70"
    "lossless video without ffmpeg|.|--record $work/none.mkv --key ESC@70"
)
# What a run left of its recording, as a list of names.
leftovers() { (cd "$work" && find none* 2>/dev/null | sort) || true; }
for c in "${cases[@]}"; do
    IFS='|' read -r name dir args <<<"$c"
    [ "$dir" = . ] && dir=$data || dir=$work/$dir
    read -ra argv <<<"$args"
    rm -rf "$work"/none*
    set +e
    (cd "$dir" && timeout -k 10 120 env PATH=/nonexistent "$linux" "${argv[@]}" >"$work/expected.txt" 2>&1 </dev/null)
    want=$?
    linux_left=$(leftovers)
    rm -rf "$work"/none*
    (cd "$dir" && win "$exe" "${argv[@]}" >"$work/got.raw" 2>&1)
    got=$?
    set -e
    tr -d '\r' <"$work/got.raw" >"$work/got.txt"
    left=$(leftovers)
    if [ "$got" = "$want" ] && [ -s "$work/expected.txt" ] && cmp -s "$work/expected.txt" "$work/got.txt" &&
        [ "$left" = "$linux_left" ]; then
        pass "$name: status $got, $(wc -l <"$work/got.txt") lines as on Linux, left: $(echo ${left:-nothing})"
    else
        fail "$name: status $got (Linux $want), left: $(echo ${left:-nothing}) (Linux: $(echo ${linux_left:-nothing}))"
        diff "$work/expected.txt" "$work/got.txt" | head -10 || true
    fi
done

# 3. A video through an ffmpeg found on PATH: a stand-in on each side (no
# ffmpeg.exe exists here) writes down its arguments and the bytes of frames
# it was sent, and joins the sound as it is. The two lists agree once the
# folder both started in is taken out of the paths, and so does the sound,
# recorded into a path with spaces and letters that are not ASCII.
mkdir -p "$work/bin-linux" "$work/bin-windows"
cat >"$work/bin-linux/ffmpeg" <<'STANDIN'
#!/bin/bash
out=${!#}
printf '%s\n' "$@" >>"$out.args"
second="" inputs=0 stdin=0 prev=""
for a in "$@"; do
    if [ "$prev" = -i ]; then
        if [ "$a" = - ]; then stdin=1; else inputs=$((inputs + 1)); [ $inputs = 2 ] && second=$a; fi
    fi
    prev=$a
done
[ $stdin = 0 ] || echo "stdin: $(wc -c | tr -d ' ') bytes" >>"$out.args"
if [ -n "$second" ]; then cat "$second" >"$out"; else : >"$out"; fi
STANDIN
chmod +x "$work/bin-linux/ffmpeg"
x86_64-w64-mingw32-gcc-posix -O2 -municode -o "$work/bin-windows/ffmpeg.exe" "$(dirname "$0")/ffmpeg-stand-in.c"
video=(--data "$data" --part 3 --key "ESC@$(($(start_tick 3) + 70))")
(cd "$work" && timeout -k 10 120 env PATH="$work/bin-linux:$PATH" "$linux" --record "récit ü/vidéo.mkv" \
    "${video[@]}" >"$work/video-linux.txt" 2>&1 </dev/null) || fail "video: the Linux program failed"
mkdir -p "$work/récit ü/linux" && mv "$work/récit ü/vidéo.mkv"* "$work/récit ü/linux/" 2>/dev/null || true
(cd "$work" && WINEPATH="$(winepath -w "$work/bin-windows" 2>/dev/null)" win "$exe" --record "récit ü/vidéo.mkv" \
    "${video[@]}" >"$work/video-windows.txt" 2>&1) || { fail "video: pyx.exe failed"; cat "$work/video-windows.txt"; }
# Windows names the folder Z:\...\; both lists then read WORK/.
winwork=$(winepath -w "$work" 2>/dev/null)
cat "$work/récit ü/linux/vidéo.mkv".*.args 2>/dev/null | sed "s|$work/|WORK/|" >"$work/video-linux.args"
cat "$work/récit ü/vidéo.mkv".*.args 2>/dev/null | W="$winwork/" awk \
    '{ w = ENVIRON["W"]; if (index($0, w) == 1) $0 = "WORK/" substr($0, length(w) + 1); print }' >"$work/video-windows.args"
if [ -s "$work/video-linux.args" ] && grep -q '^stdin: [1-9]' "$work/video-linux.args" &&
    cmp -s "$work/video-linux.args" "$work/video-windows.args" &&
    cmp -s "$work/récit ü/linux/vidéo.mkv" "$work/récit ü/vidéo.mkv"; then
    pass "video: ffmpeg.exe found on PATH, $(wc -l <"$work/video-windows.args") arguments and the frames' bytes as on Linux, the same sound"
else
    fail "video: the stand-in ffmpeg's arguments or the sound differ"
    diff "$work/video-linux.args" "$work/video-windows.args" | head -10 || true
fi

# 4. The previous-part key: the show starts again at the part before, and
# goes on with the key clock (so the key is not pressed again).
restart=(--headless --part 4 --key "LEFT@$(($(start_tick 4) + 70))" --key "ESC@$(($(start_tick 4) + 140))" --stats)
(cd "$data" && win "$exe" "${restart[@]}" >"$work/restart.raw" 2>&1) ||
    fail "previous-part key: pyx.exe failed"
tr -d '\r' <"$work/restart.raw" >"$work/restart.txt"
(cd "$data" && timeout -k 10 120 "$linux" "${restart[@]}" >"$work/restart-linux.txt" 2>&1 </dev/null) || true
# The --stats rows without their times: part, name, frames, first and last tick.
parts() { grep -E '^ *[0-9]+ ' "$1" | awk '{ NF -= 5; print }'; }
if [ -n "$(parts "$work/restart-linux.txt")" ] && [ "$(parts "$work/restart.txt")" = "$(parts "$work/restart-linux.txt")" ]; then
    pass "previous-part key: started again at part $(parts "$work/restart.txt" | awk '{ print $1; exit }'), the parts' frames and steps as on Linux"
else
    fail "previous-part key: parts '$(parts "$work/restart.txt")' (Linux '$(parts "$work/restart-linux.txt")')"
fi

# 5. A window under a virtual display: two screenshots of it three seconds
# apart, neither black, the two different. The first is taken once the
# window shows something (a slow start-up is waited for up to 20 s); the
# show ends itself 15 s in.
display=:$((90 + RANDOM % 100))
Xvfb "$display" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
xvfb_pid=$!
export DISPLAY=$display
sleep 2
(cd "$data" && win "$exe" --windowed --part 2 --key "ESC@$(($(start_tick 2) + 1050))" >"$work/window.txt" 2>&1) &
run_pid=$!
brightness() { convert "$1" -colorspace gray -format '%[fx:mean]' info: 2>/dev/null || echo 0; }
lit() { awk -v a="$1" 'BEGIN { exit !(a > 0.01) }'; }
# The window named PYX into a file (import would wait for a click on a
# window when there is none of that name).
shot() { xwininfo -name PYX >/dev/null 2>&1 && timeout -k 5 20 import -window PYX "$1" 2>/dev/null; }
mean1=0 mean2=0
for i in $(seq 1 40); do
    sleep 0.5
    shot "$work/window-1.png" || continue
    mean1=$(brightness "$work/window-1.png")
    lit "$mean1" && break
done
sleep 3
shot "$work/window-2.png" && mean2=$(brightness "$work/window-2.png")
if wait "$run_pid"; then
    changed=$(compare -metric AE "$work/window-1.png" "$work/window-2.png" null: 2>&1 || true)
    if lit "$mean1" && lit "$mean2" && [ "${changed%% *}" != 0 ]; then
        pass "window: two screenshots, brightness $mean1 and $mean2, $changed pixels apart"
    else
        fail "window: brightness $mean1 and $mean2, ${changed:-no} pixels apart"
    fi
else
    fail "window: pyx.exe failed"
    cat "$work/window.txt"
fi

if [ "$failures" -gt 0 ]; then
    echo "Windows program under Wine: $failures check(s) failed (files in $work)"
    exit 1
fi
cleanup
echo "Windows program under Wine: all checks passed (its window: $work/window-*.png)"
find "$work" -mindepth 1 -maxdepth 1 ! -name 'window-*.png' -exec rm -rf {} +
