#!/usr/bin/env bash
# test-linux.sh ARCHIVE REFERENCE_PYX FORGE DATA: unpacks the Linux release
# into a fresh folder and checks it as a viewer's machine would run it:
# - it names its version as the archive does, and it needs no library but
#   the C library (and, at most, the C++ runtime);
# - in a mount namespace where this machine's SDL2, libopenmpt, zlib and
#   every desktop library they use are replaced by empty files, it plays
#   headless from another working folder (it finds its data beside itself)
#   and its recordings of two seconds of four parts are byte for byte those
#   of REFERENCE_PYX (the build the tests use) on DATA.
# Needs root for the namespace.
set -euo pipefail
archive=$(realpath "$1") reference=$(realpath "$2") forge=$(realpath "$3") data=$(realpath "$4")
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

name=$(basename "$archive" .tar.xz)
tar -C "$tmp" -xf "$archive"
program=$tmp/$name/pyx
[ -x "$program" ] || fail "$name/pyx is missing"
version=$("$program" --version)
[ "pyx-${version#pyx }-linux-x86_64" = "$name" ] || fail "the program says '$version' in $name"
[ -s "$tmp/$name/README.txt" ] && [ -f "$tmp/$name/data/pyx.ini" ] || fail "README.txt or the data set is missing"
extra=$(readelf -d "$program" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p' |
        grep -v -E '^(libc\.so\.6|libm\.so\.6|libstdc\+\+\.so\.6|libgcc_s\.so\.1|ld-linux-x86-64\.so\.2)$' || true)
[ -z "$extra" ] || fail "the program needs $(echo $extra)"

# Two seconds of each part from its start: ESC held from the clock step
# 2 s after the part's start as the timeline check gives it.
parts=(2 7 12 17)
"$forge" --check "$data" >"$tmp/check.txt"
keys=()
for p in "${parts[@]}"; do
    start=$(awk -v p="$p" '$1 == p && $0 ~ / s - / { sub(/ s - .*/, ""); print $NF }' "$tmp/check.txt")
    [ -n "$start" ] || fail "no start time for part $p in the timeline check"
    keys+=("$(awk -v s="$start" 'BEGIN { printf "%d", s * 70 + 140.5 }')")
done
record() {  # record PROGRAM OUT [OPTIONS]: one folder per part under OUT
    local program=$1 out=$2 i
    shift 2
    for i in "${!parts[@]}"; do
        "$program" "$@" --record "$out/${parts[$i]}" --part "${parts[$i]}" --key "ESC@${keys[$i]}" >/dev/null 2>&1 ||
            fail "$program --part ${parts[$i]} stopped with status $?"
    done
}

record "$reference" "$tmp/expected" --data "$data"

# What the loader would find of this machine's own libraries, hidden.
hidden=()
for lib in $(ldd /usr/lib/x86_64-linux-gnu/libSDL2-2.0.so.0 /usr/lib/x86_64-linux-gnu/libopenmpt.so.0 |
             sed -n 's/.*=> \(\/[^ ]*\) .*/\1/p' | sort -u) \
           /usr/lib/x86_64-linux-gnu/libSDL2-2.0.so.0 /usr/lib/x86_64-linux-gnu/libopenmpt.so.0; do
    case $(basename "$lib") in libc.so*|libm.so*|libstdc++*|libgcc_s*|ld-linux*) continue ;; esac
    hidden+=("$(realpath "$lib")")
done
[ ${#hidden[@]} -ge 10 ] || fail "found only ${#hidden[@]} libraries to hide"
: >"$tmp/empty"
mkdir -p "$tmp/elsewhere"
export -f record fail
export tmp program
PARTS="${parts[*]}" KEYS="${keys[*]}" unshare --mount --propagation private bash -c '
    set -euo pipefail
    parts=($PARTS) keys=($KEYS)
    for lib in "$@"; do mount --bind "$0" "$lib"; done
    ! ldd /usr/lib/x86_64-linux-gnu/libopenmpt.so.0 >/dev/null 2>&1 || fail "the libraries are still there"
    cd "$tmp/elsewhere"
    record "$program" "$tmp/got"
' "$tmp/empty" "${hidden[@]}"

for p in "${parts[@]}"; do
    n=$(ls "$tmp/expected/$p" | wc -l)
    [ "$n" -gt 100 ] || fail "part $p recorded only $n files"
    diff -r -q "$tmp/expected/$p" "$tmp/got/$p" >/dev/null || fail "part $p: the recordings differ"
done
echo "The Linux release plays without this machine's libraries and records the same bytes as $(basename "$reference") (parts ${parts[*]})"
