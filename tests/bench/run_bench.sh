#!/usr/bin/env bash
# Times the whole prjgen process on synthetic projects of 1,000, 10,000 and
# 100,000 modules beside an I/O floor measured in the same run, and checks the
# figures against these limits:
#   growth       time(100,000) / time(10,000)          at most 11
#   floor ratio  time(100,000) / I/O floor(100,000)    at most 4
#   peak memory  at 100,000 modules                    at most 100 MB
# The I/O floor of a project is the part no converter can avoid: dd reading
# the project file to /dev/null, plus dd writing two files of the sizes of the
# makefile and the response file the tool wrote, in 64 KB blocks, the block
# size the tool writes in too; like the tool's, the two files exist already
# and are emptied first, and, like the tool's outputs, they are closed, not
# forced to the disk. Every
# figure is the median of RUNS runs (default 7), after a warm-up run: all
# files are in the page cache, and each timed command starts after a sync,
# with no write-back of an earlier run pending. Tool and
# floor runs alternate, so that both see the same machine. Peak memory is the
# tool's maximum resident set. The growth is also checked for convert_project
# inside one process (the medians of tests/bench/convert_bench), which leaves out
# process start-up.
#
#   tests/bench/run_bench.sh [RUNS]
#
# Builds a Release tree in build-bench/ (or $PRJGEN_BENCH_BUILD) first; needs
# cmake, a C++17 compiler, Google Benchmark, dd and awk. Exits with status 1
# when a figure is over its limit.
set -euo pipefail

runs=${1:-7}
case $runs in '' | *[!0-9]* | 0) echo "usage: $0 [RUNS]" >&2; exit 2 ;; esac

root=$(cd "$(dirname "$0")/../.." && pwd)
build=${PRJGEN_BENCH_BUILD:-$root/build-bench}
sizes=(1000 10000 100000)

echo "Building $build (Release) ..."
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DPRJGEN_BENCH=ON -DPRJGEN_TESTS=OFF >/dev/null
cmake --build "$build" -j "$(getconf _NPROCESSORS_ONLN 2>/dev/null || echo 2)" \
    --target prjgen make_project timed_run bench_make_stub convert_bench >/dev/null

prjgen=$build/prjgen
timed=$build/tests/bench/timed_run
work=$(mktemp -d "${TMPDIR:-/tmp}/prjgen-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT

# median FILE: the median of the numbers in FILE, one a line.
median() { sort -g "$1" | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

# timed ARGS...: one timed run (see timed_run.cpp), after a sync; prints
# "SECONDS MAXRSS_KB".
timed() { sync; "$timed" "$@"; }

# One run of the tool in the current directory. The MAKE.EXE there
# ends at once; the environment holds a fixed date and a PATH that leads
# nowhere. Appends "SECONDS MAXRSS_KB" to tool.runs.
run_tool() { timed -o /dev/null -e SOURCE_DATE_EPOCH=0 -e PATH=/nonexistent -- "$prjgen" BENCH >>tool.runs; }

# One run of the floor: the sum of the three dd runs, appended to floor.runs.
run_floor() {
    local a b c
    read -r a _ < <(timed -- dd if=BENCH.PRJ of=/dev/null bs=64K status=none)
    read -r b _ < <(timed -- dd if=/dev/zero of=floor.mak bs=64K count="$mk_bytes" iflag=count_bytes status=none)
    read -r c _ < <(timed -- dd if=/dev/zero of=floor.rsp bs=64K count="$rsp_bytes" iflag=count_bytes status=none)
    awk -v a="$a" -v b="$b" -v c="$c" 'BEGIN { printf "%.6f\n", a + b + c }' >>floor.runs
}

declare -A tool_s floor_s rss_kb
printf '\n%9s %11s %11s %10s %10s %8s %9s\n' modules project_MB output_MB tool_ms floor_ms ratio peak_MB
for n in "${sizes[@]}"; do
    dir=$work/$n
    mkdir "$dir"
    "$build/tests/bench/make_project" "$n" "$dir/BENCH.PRJ"
    cp "$build/tests/bench/stub/MAKE.EXE" "$dir/"
    cd "$dir"
    run_tool  # warm-up: creates the outputs and brings everything into the cache
    [ -s MAKEFILE.MAK ] && [ -s makefile.rsp ] || { echo "prjgen wrote no output for $n modules" >&2; exit 1; }
    mk_bytes=$(wc -c <MAKEFILE.MAK)
    rsp_bytes=$(wc -c <makefile.rsp)
    prj_bytes=$(wc -c <BENCH.PRJ)
    run_floor
    : >tool.runs
    : >floor.runs
    for ((i = 0; i < runs; i++)); do
        run_tool
        run_floor
    done
    cut -d' ' -f1 tool.runs >tool.s
    cut -d' ' -f2 tool.runs >tool.kb
    tool_s[$n]=$(median tool.s)
    floor_s[$n]=$(median floor.runs)
    rss_kb[$n]=$(median tool.kb)
    awk -v n="$n" -v p="$prj_bytes" -v o="$((mk_bytes + rsp_bytes))" -v t="${tool_s[$n]}" \
        -v f="${floor_s[$n]}" -v r="${rss_kb[$n]}" \
        'BEGIN { printf "%9d %11.2f %11.2f %10.2f %10.2f %8.2f %9.1f\n", n, p / 1e6, o / 1e6, t * 1e3, f * 1e3, t / f, r * 1024 / 1e6 }'
    cd "$root"
done

# The in-process benchmark: the medians of its repetitions, in milliseconds.
"$build/tests/bench/convert_bench" --benchmark_format=csv >"$work/bench.csv" 2>/dev/null
inproc() { awk -F, -v n="$1" '$1 ~ ("modules:" n "/") && $1 ~ /_median/ { print $3 }' "$work/bench.csv"; }

awk -v t_big="${tool_s[100000]}" -v t_mid="${tool_s[10000]}" -v f_big="${floor_s[100000]}" \
    -v r_big="${rss_kb[100000]}" -v r_small="${rss_kb[1000]}" \
    -v i_big="$(inproc 100000)" -v i_mid="$(inproc 10000)" -v runs="$runs" '
BEGIN {
    growth = t_big / t_mid
    ratio = t_big / f_big
    peak = r_big * 1024 / 1e6
    igrowth = (i_big > 0 && i_mid > 0) ? i_big / i_mid : 0
    printf "\nMedians of %d runs (in process: of 5 repetitions).\n", runs
    printf "growth, whole process:  time(100,000) / time(10,000) = %5.2f  (limit <= 11)   %s\n", growth, growth <= 11 ? "ok" : "OVER"
    if (igrowth > 0)
        printf "growth, in process:     time(100,000) / time(10,000) = %5.2f  (limit <= 11)   %s\n", igrowth, igrowth <= 11 ? "ok" : "OVER"
    else
        printf "growth, in process:     no figures from convert_bench  MISSED\n"
    printf "whole process / I/O floor at 100,000 modules     = %5.2f  (limit <= 4)    %s\n", ratio, ratio <= 4 ? "ok" : "OVER"
    printf "peak memory at 100,000 modules = %.1f MB          (limit <= 100)  %s\n", peak, peak <= 100 ? "ok" : "OVER"
    printf "  %.0f bytes per module in all, %.0f bytes per module beyond the first 1,000\n",
        r_big * 1024 / 100000, (r_big - r_small) * 1024 / (100000 - 1000)
    exit !(growth <= 11 && igrowth > 0 && igrowth <= 11 && ratio <= 4 && peak <= 100)
}' && echo "Every figure is within its limit." || { echo "A figure is over its limit."; exit 1; }
