#!/usr/bin/env bash
# Builds the libFuzzer targets of tests/fuzz/ with clang++ and runs each one for a
# bounded time on a copy of its seed corpus, so the repository stays clean.
# Any finding (a crash, a sanitizer report, a broken property, a hang, a leak)
# fails the run; its input is kept under BUILD_DIR/fuzz-findings/.
#
# Usage: .ci/fuzz.sh [BUILD_DIR]        (default: build-fuzz at the repository root)
# FUZZ_SECONDS (default 60) bounds each target's run.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${1:-$root/build-fuzz}
seconds=${FUZZ_SECONDS:-60}
jobs=$(nproc 2>/dev/null || echo 2)

# The most runs each target makes; on a fast machine the time bound is not reached.
declare -A max_runs=([conversion_fuzz]=300000 [options_fuzz]=1500000 [path_fuzz]=200000)
targets=(conversion_fuzz options_fuzz path_fuzz)

start=$SECONDS
echo "=== fuzz: build in $build"
mkdir -p "$build"
cmake -S "$root" -B "$build" -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DPRJGEN_FUZZ=ON -DPRJGEN_TESTS=OFF -DPRJGEN_WERROR=ON >"$build/configure.log" 2>&1 || {
    cat "$build/configure.log" >&2
    exit 1
}
cmake --build "$build" -j "$jobs" --target "${targets[@]}"
build=$(cd "$build" && pwd)
echo "=== fuzz: built in $((SECONDS - start)) s"

# The conversion target writes files for every input; a memory file system
# makes that several times faster.
base=${TMPDIR:-/tmp}
[[ -d /dev/shm && -w /dev/shm ]] && base=/dev/shm
work=$(mktemp -d "$base/prjgen_fuzz.XXXXXX")
trap 'rm -rf "$work"' EXIT

failed=0
for t in "${targets[@]}"; do
    mkdir -p "$work/$t/corpus" "$work/$t/artifacts" "$work/$t/tmp"
    cp "$root/tests/fuzz/corpus/$t/"* "$work/$t/corpus/"
    log=$work/$t/log
    t_start=$SECONDS
    rc=0
    # -close_fd_mask=3 keeps the tool's own messages out of the log; the
    # targets report a broken property on the error stream they started with.
    TMPDIR=$work/$t/tmp \
        "$build/tests/fuzz/$t" -max_total_time="$seconds" -runs="${max_runs[$t]}" -timeout=10 \
        -close_fd_mask=3 -print_final_stats=1 -artifact_prefix="$work/$t/artifacts/" \
        "$work/$t/corpus" >"$log" 2>&1 || rc=$?
    elapsed=$((SECONDS - t_start))
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
    findings=$(find "$work/$t/artifacts" -type f | wc -l)
    if ((rc != 0 || findings != 0)); then
        failed=1
        echo "FAIL: $t (exit status $rc, $findings finding(s)) after ${runs:-?} executions in $elapsed s" >&2
        grep -v '^#[0-9]' "$log" | tail -40 | sed 's/^/    | /' >&2
        mkdir -p "$build/fuzz-findings/$t"
        cp "$work/$t/artifacts/"* "$build/fuzz-findings/$t/" 2>/dev/null || true
        ((findings == 0)) || echo "    kept in $build/fuzz-findings/$t/" >&2
    else
        echo "  ok: $t: ${runs:-?} executions in $elapsed s"
    fi
done

echo "=== fuzz: $((SECONDS - start)) s in all"
exit "$failed"
