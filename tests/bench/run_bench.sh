#!/usr/bin/env bash
# Times the whole prjgen process beside its floor, measured in the same run,
# and checks the figures against these limits:
#   realistic 10k  tool / floor, 10,000 modules among their sources     at most 1.4
#   qmake          qmake / tool on the same sources (where installed)   at least 40
#   bare 100k      tool / floor, 100,000 modules in a folder of its own at most 2
#   growth         time(100,000) / time(10,000), bare and realistic    at most 11
#   peak memory    at 100,000 modules                                   at most 100 MB
# The cases: "bare", a folder that holds the project file, the outputs and
# MAKE.EXE alone, at 1,000, 10,000 and 100,000 modules; "realistic", the same
# projects among the sources they name (make_project --tree: each module's
# .c file and headers), at 10,000 and 100,000 modules. Each run is
# `prjgen BENCH` over outputs a warm-up run made, with a MAKE.EXE in the
# folder that ends at once, a fixed date and a PATH that leads nowhere.
# The floor (floor.c, "ONE") does what the tool's DOS behaviour and
# crash-safe writes require of that run and nothing else: one listing of the
# folder, the project found by one stat and read, as many bytes as the
# outputs hold written crash-safely (temporary files, the lock, kept links,
# two renames), MAKE.EXE found by one stat and started. qmake, where
# installed, is run on BENCH.pro, a qmake project of the
# same sources (realistic 10,000 only, and at 100,000 with QMAKE_BIG=1).
# Every figure is the median of RUNS rounds (default 7) after a warm-up;
# within a round the tool, the floor and the peer run one after another, so
# that all see the same machine; each timed command starts after a sync,
# with the files in the page cache. Peak memory is the tool's maximum
# resident set. The in-process figures come from tests/bench/convert_bench
# (medians of 5 repetitions).
#
#   tests/bench/run_bench.sh [RUNS]
#
# Builds a Release tree in build-bench/ (or $PRJGEN_BENCH_BUILD) first; needs
# cmake, a C and a C++17 compiler, Google Benchmark and awk. Exits with
# status 1 when a figure is over its limit.
set -euo pipefail

. "$(dirname "$0")/release_lib.sh"
release_tree 7 "${1:-}" prjgen make_project timed_run bench_make_stub floor convert_bench

prjgen=$build/prjgen
timed=$build/tests/bench/timed_run
floor=$build/tests/bench/floor
qmake=
for q in qmake6 /usr/lib/qt6/bin/qmake /usr/lib/qt5/bin/qmake qmake; do
    if command -v "$q" >/dev/null && "$q" -v >/dev/null 2>&1; then qmake=$(command -v "$q"); break; fi
done
work=$(mktemp -d "${TMPDIR:-/tmp}/prjgen-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT

# timed ARGS...: one timed run (see timed_run.cpp), after a sync; prints
# "SECONDS MAXRSS_KB".
timed() { sync; "$timed" "$@"; }

run_tool() { timed -o /dev/null -e SOURCE_DATE_EPOCH=0 -e PATH=/nonexistent -- "$prjgen" BENCH >>tool.runs; }
run_floor() { timed -o /dev/null -- "$floor" ONE BENCH.PRJ "$mk_bytes" "$rsp_bytes" /nonexistent >>floor.runs; }
run_qmake() { timed -o /dev/null -- "$qmake" -o qmake.mk BENCH.pro >>qmake.runs; }

# measure CASE MODULES [--tree]: one case, its medians in the arrays below.
declare -A tool_s floor_s peer_s rss_kb
measure() {
    local key=$1 n=$2 dir=$work/$1-$2 peer=0
    mkdir "$dir"
    "$build/tests/bench/make_project" "$n" "$dir/BENCH.PRJ" ${3:-}
    cp "$build/tests/bench/stub/MAKE.EXE" "$dir/"
    cd "$dir"
    if [ -n "$qmake" ] && [ "$key" = realistic ] && { [ "$n" -le 10000 ] || [ -n "${QMAKE_BIG:-}" ]; }; then
        peer=1
    fi
    : >tool.runs
    run_tool  # warm-up: creates the outputs and brings everything into the cache
    [ -s MAKEFILE.MAK ] && [ -s makefile.rsp ] || { echo "prjgen wrote no output for $n modules" >&2; exit 1; }
    mk_bytes=$(wc -c <MAKEFILE.MAK)
    rsp_bytes=$(wc -c <makefile.rsp)
    : >floor.runs
    : >qmake.runs
    run_floor
    [ $peer -eq 1 ] && run_qmake
    : >tool.runs
    : >floor.runs
    : >qmake.runs
    for ((i = 0; i < runs; i++)); do
        run_tool
        run_floor
        [ $peer -eq 1 ] && run_qmake
    done
    cut -d' ' -f1 tool.runs >tool.s
    cut -d' ' -f2 tool.runs >tool.kb
    cut -d' ' -f1 floor.runs >floor.s
    tool_s[$key$n]=$(median tool.s)
    floor_s[$key$n]=$(median floor.s)
    rss_kb[$key$n]=$(median tool.kb)
    peer_s[$key$n]=0
    if [ $peer -eq 1 ]; then
        cut -d' ' -f1 qmake.runs >qmake.s
        peer_s[$key$n]=$(median qmake.s)
    fi
    awk -v c="$key" -v n="$n" -v e="$(find . -maxdepth 1 | wc -l)" -v t="${tool_s[$key$n]}" \
        -v f="${floor_s[$key$n]}" -v r="${rss_kb[$key$n]}" -v q="${peer_s[$key$n]}" \
        'BEGIN { printf "%-10s %8d %8d %9.2f %9.2f %6.2f %8.1f %10s\n", c, n, e - 1, t * 1e3, f * 1e3, t / f,
                 r * 1024 / 1e6, (q > 0 ? sprintf("%.1f", q * 1e3) : "-") }'
    cd "$root"
}

printf '\n%-10s %8s %8s %9s %9s %6s %8s %10s\n' case modules entries tool_ms floor_ms ratio peak_MB qmake_ms
for n in 1000 10000 100000; do measure bare "$n"; done
for n in 10000 100000; do measure realistic "$n" --tree; done

# The in-process benchmark: the medians of its repetitions, in milliseconds.
"$build/tests/bench/convert_bench" --benchmark_format=csv >"$work/bench.csv" 2>/dev/null
inproc() { awk -F, -v n="$1" '$1 ~ ("modules:" n "/") && $1 ~ /_median/ { print $3 }' "$work/bench.csv"; }

awk -v b100="${tool_s[bare100000]}" -v b10="${tool_s[bare10000]}" -v fb100="${floor_s[bare100000]}" \
    -v r10="${tool_s[realistic10000]}" -v r100="${tool_s[realistic100000]}" -v fr10="${floor_s[realistic10000]}" \
    -v q10="${peer_s[realistic10000]}" -v rss_big="${rss_kb[bare100000]}" -v rss_small="${rss_kb[bare1000]}" \
    -v i_big="$(inproc 100000)" -v i_mid="$(inproc 10000)" -v runs="$runs" '
function line(text, value, limit, ok) { printf "%-58s %7.2f  (limit %s)  %s\n", text, value, limit, ok ? "ok" : "OVER"; return ok }
BEGIN {
    printf "\nMedians of %d rounds (in process: of 5 repetitions).\n", runs
    all = 1
    all = line("realistic 10,000: tool / floor", r10 / fr10, "<= 1.4", r10 / fr10 <= 1.4) && all
    if (q10 > 0) all = line("realistic 10,000: qmake / tool", q10 / r10, ">= 40", q10 / r10 >= 40) && all
    else printf "realistic 10,000: qmake / tool                             (qmake is not installed)\n"
    all = line("bare 100,000: tool / floor", b100 / fb100, "<= 2", b100 / fb100 <= 2) && all
    all = line("growth, bare, whole process: time(100,000) / time(10,000)", b100 / b10, "<= 11", b100 / b10 <= 11) && all
    all = line("growth, realistic: time(100,000) / time(10,000)", r100 / r10, "<= 11", r100 / r10 <= 11) && all
    ig = (i_big > 0 && i_mid > 0) ? i_big / i_mid : 0
    all = line("growth, in process: time(100,000) / time(10,000)", ig, "<= 11", ig > 0 && ig <= 11) && all
    peak = rss_big * 1024 / 1e6
    all = line("peak memory at 100,000 modules, MB", peak, "<= 100", peak <= 100) && all
    printf "  %.0f bytes per module in all, %.0f bytes per module beyond the first 1,000\n",
        rss_big * 1024 / 100000, (rss_big - rss_small) * 1024 / (100000 - 1000)
    printf "in process: %.2f ms at 10,000 modules, %.2f ms at 100,000\n", i_mid, i_big
    exit !all
}' && echo "Every figure is within its limit." || { echo "A figure is over its limit."; exit 1; }
