#!/usr/bin/env bash
# How fast DOS MAKE's own work runs through the DOSBox MAKE.EXE, and how its
# output comes through, measured in one run (medians of RUNS runs, default
# 3). Not a test: it prints the figures and the goals.
#   bash tests/bench/dosbox_speed.sh BUILD_DIR [RUNS]
# - a CPU-bound DOS MAKE (SPIN.COM 300, 300 x 65,535 turns of a loop)
#   through MAKE.EXE with a DOSBOX.CFG that sets no emulator setting, beside
#   the same program in a bare headless DOSBox with core=dynamic and
#   cycles=max, the emulator's start included in both;
# - a DOS MAKE that prints a line every half second for 5 s (TICK.COM 10
#   500): the gaps between the lines as they reach MAKE.EXE's output;
# - 2 MB of output in 80-byte writes (FLOOD.COM 26215) through MAKE.EXE.
#   With DOSBOX_MAKE_BEFORE set to another DOSBox MAKE.EXE (an older build),
#   that one is measured beside it.
set -eu
source "$(dirname "$0")/dosbox_lib.sh"
runs=${2:-3}
mkdir -p "$tmp/work"
work=$tmp/work
use_make() { printf 'drive C = %s\nmake = %s\n' "$programs" "$1" > "$work/DOSBOX.CFG"; }

# Seconds of one MAKE.EXE run with the words given, from the bin folder
# given (default: this build's).
through_make() {  # BIN WORD...
    local bin=$1
    shift
    timed_in_run "$work" "$bin/MAKE.EXE" "$@"
}

use_make 'C:\SPIN.COM 300'
spins=() bares=()
for _ in $(seq "$runs"); do
    spins+=("$(through_make "$tmp/bin")")
    bares+=("$(bare_dosbox 'C:\SPIN.COM 300')")
done
spin=$(median "${spins[@]}")
bare=$(median "${bares[@]}")
printf 'medians of %s runs\n' "$runs"
printf 'CPU-bound, through MAKE.EXE:     %.2f s\n' "$spin"
printf 'CPU-bound, bare DOSBox:          %.2f s\n' "$bare"
printf 'through MAKE.EXE / bare:         %.2f (goal: at most 1.15)\n' "$(calc "$spin / $bare")"

# The lines of TICK.COM stamped as they come out of MAKE.EXE.
use_make 'C:\TICK.COM 10 500'
(cd "$work" && env -i PATH="${tmp^^}/BIN" TMPDIR="${tmp^^}/TEMP" "$tmp/bin/MAKE.EXE" < /dev/null) |
    while IFS= read -r line; do echo "$(now) $line"; done > "$tmp/ticks"
[ "$(wc -l < "$tmp/ticks")" = 10 ] || { echo "TICK.COM gave:"; cat "$tmp/ticks"; exit 1; }
gaps=$(awk 'NR > 1 { printf "%.2f ", $1 - last } { last = $1 }' "$tmp/ticks")
printf 'a line every 0.5 s, the gaps:    %s(goal: 0.2 to 0.8)\n' "$gaps"

use_make 'C:\FLOOD.COM 26215'
floods=() befores=()
if [ -n "${DOSBOX_MAKE_BEFORE:-}" ]; then
    mkdir -p "$tmp/before"
    cp "$DOSBOX_MAKE_BEFORE" "$tmp/before/MAKE.EXE"
    ln -s "$dosbox" "$tmp/before/dosbox"
fi
for _ in $(seq "$runs"); do
    floods+=("$(through_make "$tmp/bin")")
    [ "$(wc -c < "$tmp/out")" = $((26215 * 79)) ] || { echo "FLOOD.COM: $(wc -c < "$tmp/out") bytes came through"; exit 1; }
    [ -z "${DOSBOX_MAKE_BEFORE:-}" ] || befores+=("$(through_make "$tmp/before")")
done
flood=$(median "${floods[@]}")
printf '2 MB in 80-byte writes:          %.2f s\n' "$flood"
if [ -n "${DOSBOX_MAKE_BEFORE:-}" ]; then
    before=$(median "${befores[@]}")
    printf '2 MB, the MAKE.EXE before:       %.2f s; now / before %.2f (goal: at most 1.2)\n' \
        "$before" "$(calc "$flood / $before")"
fi
