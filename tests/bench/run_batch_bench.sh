#!/usr/bin/env bash
# Times one prjgen run over 500, 1,000, 2,000 and 10,000 small projects in one
# folder beside a floor measured in the same run, and checks the figures
# against these limits:
#   floor ratio  time(N) / floor(N), short PATH            at most 1.1 at every size
#   system PATH  time(N) behind a system PATH / time(N)    at most 1.2 at every size
#   growth       time(10,000) / time(1,000)                under 12
# The projects have lower-case names (p00001.prj ...), so each is found the
# DOS way. MAKE.EXE is a compiled program that ends at once, in a folder of
# its own beside the projects' folder: the short PATH is that folder alone,
# the system PATH puts /usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:
# /sbin:/bin before it, as a login shell's does. The floor (floor.c, "ALL")
# does what the tool's DOS behaviour and crash-safe writes require of the
# run and nothing else: one listing of the folder, and for each project the
# project looked up the DOS way and read, two files of the outputs' sizes
# written crash-safely (temporary files, the lock, kept links, two renames),
# MAKE.EXE looked up the DOS way in the current folder, then found by one
# stat each of its folder and of itself, started and waited for.
# Every figure is the median of RUNS rounds (default 3), the runs of a round
# one after another, each after a sync.
#
#   tests/bench/run_batch_bench.sh [RUNS]
#
# Builds a Release tree in build-bench/ (or $PRJGEN_BENCH_BUILD) first. Exits
# with status 1 when a figure is over its limit.
set -euo pipefail

. "$(dirname "$0")/release_lib.sh"
release_tree 3 "${1:-}" prjgen timed_run bench_make_stub floor
sizes=(500 1000 2000 10000)

prjgen=$build/prjgen
timed=$build/tests/bench/timed_run
floor=$build/tests/bench/floor
work=$(mktemp -d "${TMPDIR:-/tmp}/prjgen-batch.XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir "$work/bin"
cp "$build/tests/bench/stub/MAKE.EXE" "$work/bin/"
short_path=$work/bin
system_path=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin:$work/bin

# run_tool PATH FILE: one timed run over every project, appended to FILE.
run_tool() { sync; "$timed" -o /dev/null -e SOURCE_DATE_EPOCH=0 -e PATH="$1" -- "$prjgen" '*' >>"$2"; }

declare -A tool_s floor_s system_s
printf '\n%9s %10s %10s %8s %12s %8s %9s\n' projects tool_s floor_s ratio system_PATH_s ratio peak_MB
for n in "${sizes[@]}"; do
    dir=$work/$n
    mkdir "$dir"
    cd "$dir"
    awk -v n="$n" 'BEGIN { for (i = 1; i <= n; i++) printf "main%d (defs.h, util.h)\r\nutil (util.h)\r\n", i > sprintf("p%05d.prj", i) }'
    run_tool "$short_path" /dev/null  # warm-up
    mk_bytes=$(wc -c <MAKEFILE.MAK)
    rsp_bytes=$(wc -c <makefile.rsp)
    : >tool.runs
    : >floor.runs
    : >system.runs
    for ((i = 0; i < runs; i++)); do
        run_tool "$short_path" tool.runs
        sync
        "$timed" -o /dev/null -- "$floor" ALL .prj "$mk_bytes" "$rsp_bytes" "$work/bin" >>floor.runs
        run_tool "$system_path" system.runs
    done
    cut -d' ' -f1 tool.runs >tool.s
    cut -d' ' -f2 tool.runs >tool.kb
    cut -d' ' -f1 floor.runs >floor.s
    cut -d' ' -f1 system.runs >system.s
    tool_s[$n]=$(median tool.s)
    floor_s[$n]=$(median floor.s)
    system_s[$n]=$(median system.s)
    awk -v n="$n" -v t="${tool_s[$n]}" -v f="${floor_s[$n]}" -v s="${system_s[$n]}" -v r="$(median tool.kb)" \
        'BEGIN { printf "%9d %10.3f %10.3f %8.2f %12.3f %8.2f %9.1f\n", n, t, f, t / f, s, s / t, r * 1024 / 1e6 }'
    cd "$root"
done

ok=1
for n in "${sizes[@]}"; do
    awk -v t="${tool_s[$n]}" -v f="${floor_s[$n]}" 'BEGIN { exit !(t / f <= 1.1) }' || { echo "tool / floor over 1.1 at $n projects"; ok=0; }
    awk -v t="${tool_s[$n]}" -v s="${system_s[$n]}" 'BEGIN { exit !(s / t <= 1.2) }' || { echo "system PATH / short PATH over 1.2 at $n projects"; ok=0; }
done
growth=$(awk -v a="${tool_s[10000]}" -v b="${tool_s[1000]}" 'BEGIN { printf "%.2f", a / b }')
echo "growth: time(10,000) / time(1,000) = $growth (limit < 12)"
awk -v g="$growth" 'BEGIN { exit !(g < 12) }' || { echo "growth over its limit"; ok=0; }
[ $ok -eq 1 ] && echo "Every figure is within its limit." || { echo "A figure is over its limit."; exit 1; }
