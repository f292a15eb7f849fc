#!/usr/bin/env bash
# Builds the libFuzzer targets of tests/fuzz/ with clang++ and runs them all
# at once, each for a fixed time on a copy of its seed corpus, so the
# repository stays clean. Any finding (a crash, a sanitizer report, a broken
# property, a hang, a leak) fails the run; its input is kept under
# BUILD_DIR/fuzz-findings/.
#
# Usage: .ci/fuzz.sh [BUILD_DIR]        (default: build-fuzz at the repository root)
# FUZZ_SECONDS (default 20, CI's budget) bounds each target's run.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${1:-$root/build-fuzz}
seconds=${FUZZ_SECONDS:-20}
jobs=$(nproc 2>/dev/null || echo 2)
targets=(conversion_fuzz options_fuzz path_fuzz)

source "$root/.ci/lib.sh"
CI_STEP_PREFIX="fuzz: "
started=$(now_ms)

build_targets() {
    mkdir -p "$build"
    cmake -S "$root" -B "$build" -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DPRJGEN_FUZZ=ON -DPRJGEN_TESTS=OFF -DPRJGEN_WERROR=ON >"$build/configure.log" 2>&1 || {
        cat "$build/configure.log" >&2
        return 1
    }
    cmake --build "$build" -j "$jobs" --target "${targets[@]}"
    build=$(cd "$build" && pwd)
}

# The conversion target writes files for every input; a memory file system
# makes that several times faster.
base=${TMPDIR:-/tmp}
[[ -d /dev/shm && -w /dev/shm ]] && base=/dev/shm
work=$(mktemp -d "$base/prjgen_fuzz.XXXXXX")
trap 'rm -rf "$work"' EXIT

# Runs one target for the budget; its log, findings, exit status and
# seconds taken go to $work/TARGET.
fuzz_one() {  # TARGET
    local t=$1 start rc=0
    mkdir -p "$work/$t/corpus" "$work/$t/artifacts" "$work/$t/tmp"
    cp "$root/tests/fuzz/corpus/$t/"* "$work/$t/corpus/"
    start=$(now_ms)
    # -close_fd_mask=3 keeps the tool's own messages out of the log; the
    # targets report a broken property on the error stream they started with.
    TMPDIR=$work/$t/tmp \
        "$build/tests/fuzz/$t" -max_total_time="$seconds" -timeout=10 \
        -close_fd_mask=3 -print_final_stats=1 -artifact_prefix="$work/$t/artifacts/" \
        "$work/$t/corpus" >"$work/$t/log" 2>&1 || rc=$?
    echo "$rc" >"$work/$t/status"
    since "$start" >"$work/$t/time"
}

# Every target at once, each on a CPU of its own where there are enough;
# then what each found.
fuzz_all() {
    local t failed=0
    for t in "${targets[@]}"; do fuzz_one "$t" & done
    wait
    for t in "${targets[@]}"; do
        local rc runs findings
        rc=$(cat "$work/$t/status" 2>/dev/null || echo "none, it did not run")
        runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$work/$t/log" 2>/dev/null | tail -1 || true)
        findings=$(find "$work/$t/artifacts" -type f | wc -l)
        if [[ $rc != 0 ]] || ((findings != 0)); then
            failed=1
            echo "FAIL: $t (exit status $rc, $findings finding(s)) after ${runs:-?} executions" >&2
            grep -v '^#[0-9]' "$work/$t/log" 2>/dev/null | tail -40 | sed 's/^/    | /' >&2 || true
            mkdir -p "$build/fuzz-findings/$t"
            cp "$work/$t/artifacts/"* "$build/fuzz-findings/$t/" 2>/dev/null || true
            ((findings == 0)) || echo "    kept in $build/fuzz-findings/$t/" >&2
        else
            echo "  ok: $t: ${runs:-?} executions in $(<"$work/$t/time")"
        fi
    done
    return "$failed"
}

step "build in $build" build_targets
step "${targets[*]}, $seconds s each, at once" fuzz_all
echo "=== fuzz: passed in $(since "$started")"
