#!/usr/bin/env bash
# What the early write-back costs, and what it buys: on Linux the tool starts
# the write-back of each temporary file as it closes it, so that the two
# renames over an existing pair find nothing left to write.
#   cost     the whole tool, with and without the early write-back (it is
#            turned off by preloading no_write_back.so), beside its floor
#            (write_back_floor: the same bytes written, written back early
#            and renamed into place, the project read), at 100,000 modules
#            and for a batch of 1,000 small projects in one folder;
#   renames  the time the two renames of a 400,000-module project over an
#            existing pair take together, by the tool's own clock (a
#            preloaded library) and by strace -T, with and without it.
# Limits: tool ÷ floor at most 3 at 100,000 modules, at most 1.5 for the
# batch. Every figure is the median of RUNS runs (default 5), each after a
# sync, the runs alternating.
#
#   tests/bench/write_back_bench.sh [RUNS]
#
# Builds a Release tree in build-bench/ (or $PRJGEN_BENCH_BUILD) first.
# Exits with status 1 when a figure is over its limit.
set -euo pipefail

. "$(dirname "$0")/release_lib.sh"
release_tree 5 "${1:-}" prjgen make_project timed_run bench_make_stub write_back_floor no_write_back time_renames

prjgen=$build/prjgen
timed=$build/tests/bench/timed_run
floor=$build/tests/bench/write_back_floor
off=$build/tests/bench/libno_write_back.so
work=$(mktemp -d "${TMPDIR:-/tmp}/prjgen-write-back.XXXXXX")
trap 'rm -rf "$work"' EXIT

# The tool in the current folder, with the environment given after it. Its
# error stream is dropped: MAKE.EXE gets LD_PRELOAD upper-cased, which the
# loader cannot find and says so.
tool() { sync; "$timed" -o /dev/null -e SOURCE_DATE_EPOCH=0 -e PATH=/nonexistent "$@" -- "$prjgen" "$pattern" 2>/dev/null | cut -d' ' -f1; }

# measure NAME COUNT FLOOR_ARGS...: RUNS alternating runs of the tool with
# and without the write-back and of the floor with and without it.
ok=1
measure() {
    local name=$1 count=$2 limit=$3
    shift 3
    "$timed" -o /dev/null -e SOURCE_DATE_EPOCH=0 -e PATH=/nonexistent -- "$prjgen" "$pattern" >/dev/null  # warm-up
    local mk rsp
    mk=$(wc -c <MAKEFILE.MAK)
    rsp=$(wc -c <makefile.rsp)
    : >on.s; : >off.s; : >floor.s; : >plain.s
    for ((i = 0; i < runs; i++)); do
        tool >>on.s
        tool -e LD_PRELOAD="$off" >>off.s
        sync; "$timed" -- "$floor" "$count" "$make" "$mk" "$rsp" "$@" | cut -d' ' -f1 >>floor.s
        sync; "$timed" -- "$floor" "$count" "$make" "$mk" "$rsp" "$@" plain | cut -d' ' -f1 >>plain.s
    done
    awk -v n="$name" -v on="$(median on.s)" -v off="$(median off.s)" -v f="$(median floor.s)" -v p="$(median plain.s)" \
        -v limit="$limit" 'BEGIN { printf "%-28s %8.3f %8.3f %8.3f %8.3f %7.2f %7.2f (limit %s)\n", n, on, off, f, p, on / off, on / f, limit }'
    awk -v on="$(median on.s)" -v f="$(median floor.s)" -v limit="$limit" 'BEGIN { exit !(on / f <= limit) }' ||
        { echo "$name: tool / floor over $limit"; ok=0; }
}

printf '\n%-28s %8s %8s %8s %8s %7s %7s\n' case tool_s no_wb_s floor_s floor_nowb on/off tool/floor
mkdir "$work/big" && cd "$work/big"
"$build/tests/bench/make_project" 100000 BENCH.PRJ
cp "$build/tests/bench/stub/MAKE.EXE" .
pattern=BENCH make=- measure "100,000 modules" 1 3 BENCH.PRJ

mkdir "$work/batch" && cd "$work/batch"
awk 'BEGIN { for (i = 1; i <= 1000; i++) printf "main%d (defs.h, util.h)\r\nutil (util.h)\r\n", i > sprintf("p%05d.prj", i) }'
cp "$build/tests/bench/stub/MAKE.EXE" .
pattern='*' make=./MAKE.EXE measure "batch of 1,000 projects" 1000 1.5

# The renames, timed by the tool's own clock (time_renames.so, preloaded),
# and by strace -T where it is installed (which adds its own stops to each).
mkdir "$work/renames" && cd "$work/renames"
"$build/tests/bench/make_project" 400000 BIG.PRJ
env -i SOURCE_DATE_EPOCH=0 PATH=/nonexistent "$prjgen" BIG >/dev/null 2>&1 || true
clock=$build/tests/bench/libtime_renames.so
renames() {  # the two renames' time in microseconds, with the preloads given
    rm -f times
    sync
    env -i SOURCE_DATE_EPOCH=0 PATH=/nonexistent PRJGEN_RENAME_TIMES=times LD_PRELOAD="$1" "$prjgen" BIG >/dev/null 2>&1 || true
    awk '{ s += $1 } END { printf "%.1f\n", s }' times
}
: >on.us; : >off.us
for ((i = 0; i < runs; i++)); do
    renames "$clock" >>on.us
    renames "$clock:$off" >>off.us
done
printf '\nthe two renames of a 400,000-module project over an existing pair, by its own clock: %s us (without the early write-back: %s us)\n' \
    "$(median on.us)" "$(median off.us)"
if strace=$(command -v strace); then
    strace_ms() {
        sync
        env -i SOURCE_DATE_EPOCH=0 PATH=/nonexistent "$@" "$strace" -f -T -e trace=rename,renameat,renameat2 -o trace \
            "$prjgen" BIG >/dev/null 2>&1 || true
        grep -E 'rename.*(MAKEFILE.MAK|makefile.rsp)"' trace | grep -v '\.prjgen-.*~' |
            sed -n 's/.*<\([0-9.]*\)>$/\1/p' | awk '{ s += $1 } END { printf "%.3f\n", s * 1000 }'
    }
    : >on.ms; : >off.ms
    for ((i = 0; i < runs; i++)); do
        strace_ms >>on.ms
        strace_ms LD_PRELOAD="$off" >>off.ms
    done
    printf 'the same by strace -T: %s ms (without: %s ms)\n' "$(median on.ms)" "$(median off.ms)"
fi
[ $ok -eq 1 ] && echo "Every figure is within its limit." || { echo "A figure is over its limit."; exit 1; }
