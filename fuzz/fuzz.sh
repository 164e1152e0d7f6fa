#!/usr/bin/env bash
# fuzz.sh BUILD SECONDS [TARGET...]: runs each libFuzzer target of a PYX_FUZZ
# build for SECONDS, two at a time, from its seeds (BUILD/fuzz-seeds) and the
# corpus it grew before (BUILD/fuzz-corpus). A finding is written to
# BUILD/fuzz-findings; the script then fails and names it. Every target's
# last status line (executions, cov: edges, ft: features) is printed. Any
# target option may be added through FUZZ_OPTIONS.
set -euo pipefail
build=$(cd "$1" && pwd)
seconds=$2
shift 2
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
    for t in "$build"/fuzz/fuzz_*; do targets+=("${t##*/fuzz_}"); done
fi
findings="$build/fuzz-findings"
mkdir -p "$findings" "$build/fuzz-logs"
# The targets' working folders go to a folder of their own, removed after;
# in memory when the machine has /dev/shm: every execution writes its input
# to a file, and on a disk file system that is I/O at each of them.
tmp=${TMPDIR:-/tmp}
[ -z "${TMPDIR:-}" ] && [ -d /dev/shm ] && [ -w /dev/shm ] && tmp=/dev/shm
work=$(mktemp -d "$tmp/pyx-fuzz-run-XXXXXX")
trap 'rm -rf "$work"' EXIT

run_one() {
    local t=$1 corpus="$build/fuzz-corpus/$1" log="$build/fuzz-logs/$1.log"
    mkdir -p "$corpus"
    TMPDIR="$work" ASAN_OPTIONS=detect_leaks=1:abort_on_error=0 "$build/fuzz/fuzz_$t" \
        -max_total_time="$seconds" -timeout=25 -rss_limit_mb=3072 -print_final_stats=1 \
        -artifact_prefix="$findings/$t-" ${FUZZ_OPTIONS:-} "$corpus" "$build/fuzz-seeds/$t" >"$log" 2>&1
    local rc=$?
    local last runs
    last=$(grep -E '^#[0-9]+' "$log" | tail -1 | sed 's/  */ /g')
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
    if [ $rc -eq 0 ]; then
        echo "fuzz $t: ${runs:-?} runs, $last"
    else
        echo "fuzz $t: FINDING (exit $rc), see $log"
        grep -E 'ERROR|SUMMARY|Test unit written' "$log" | head -5 | sed 's/^/    /'
    fi
    return $rc
}
export -f run_one
export build seconds findings work

printf '%s\n' "${targets[@]}" | xargs -P 2 -I{} bash -c 'run_one {}'
