#!/usr/bin/env bash
# compare.sh: records the show headless with the native program and with the
# browser build run by node, and compares the two recordings byte for byte
# (every PNG frame and audio.wav). Usage, after bash run.sh web:
#   bash web/compare.sh DATA_DIR OUT_DIR [TICKS]
# TICKS (default: the whole show with one end-scroller pass) is where Escape
# is held from. Both recordings run under nice: the whole show takes minutes.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
data=$(cd "$1" && pwd)
out=$2
ticks=${3:-}
if [ -z "$ticks" ]; then
    secs=$("$root/build/pyx-forge" --check "$data" | sed -n 's/^show length with one end-scroller pass: \([0-9.]*\) s.*/\1/p')
    ticks=$(awk -v s="$secs" 'BEGIN { printf "%d", s * 70 + 70 }')
fi
rm -rf "$out/native" "$out/node"
mkdir -p "$out"
(cd "$data" && nice -n 19 "$root/build/pyx" --record "$out/native" --key "ESC@$ticks" >/dev/null) &
(cd "$data" && NODE_OPTIONS=--no-experimental-fetch nice -n 19 node "$root/build-web/pyx-node.js" \
    --record "$out/node" --key "ESC@$ticks" >/dev/null) &
wait
frames=$(ls "$out/native" | grep -c '^frame_' || true)
if diff -rq "$out/native" "$out/node"; then
    echo "identical: $frames frames and audio.wav ($(stat -c %s "$out/native/audio.wav") bytes)"
else
    echo "the recordings differ"
    exit 1
fi
