#!/usr/bin/env bash
# Batches of projects through the shared emulator, with a DOS MAKE that ends
# at once, beside one bare start of the emulator, measured in the same run:
# 20 and 100 projects, and 20 in a folder that also holds 20,000 other files
# (beside a bare start that mounts that folder, since DOSBox reads a folder
# whole when it mounts it).
# Medians of RUNS runs (default 3). Not a test: it prints the figures and the
# goals.
#   bash tests/bench/dosbox_batch.sh BUILD_DIR [RUNS]
set -eu
source "$(dirname "$0")/dosbox_lib.sh"
runs=${2:-3}

# A folder with N projects, a DOSBOX.CFG that sets no emulator setting, and
# OTHERS other files.
make_folder() {  # DIR N OTHERS
    mkdir -p "$1"
    printf 'drive C = %s\nmake = C:\\LEVEL.COM 0\n' "$programs" > "$1/DOSBOX.CFG"
    local i
    for i in $(seq -w 1 "$2"); do printf 'p%s.c\r\n' "$i" > "$1/P$i.PRJ"; done
    [ "$3" = 0 ] || (cd "$1" && seq -f 'other%05g.c' 1 "$3" | xargs touch)
}
make_folder "$tmp/p20" 20 0
make_folder "$tmp/p100" 100 0
make_folder "$tmp/big20" 20 20000

# Seconds of one `prjgen '*'` in the folder; fails when not every project
# was made.
batch() {  # DIR N
    local took
    took=$(timed_in_run "$1" "$build/prjgen" '*')
    grep -q "completed $2 of $2 project" "$tmp/out" || { echo "not all made in $1:" >&2; tail -3 "$tmp/out" >&2; exit 1; }
    echo "$took"
}

bares=() bare_bigs=() b20=() b100=() big=()
for _ in $(seq "$runs"); do
    bares+=("$(bare_dosbox)")
    bare_bigs+=("$(bare_dosbox "MOUNT D \"$tmp/big20\"" 'DIR D:\P01.PRJ')")
    b20+=("$(batch "$tmp/p20" 20)")
    b100+=("$(batch "$tmp/p100" 100)")
    big+=("$(batch "$tmp/big20" 20)")
done
bare=$(median "${bares[@]}")
bare_big=$(median "${bare_bigs[@]}")
t20=$(median "${b20[@]}")
t100=$(median "${b100[@]}")
tbig=$(median "${big[@]}")

printf 'medians of %s runs\n' "$runs"
printf 'one bare emulator start:              %.2f s\n' "$bare"
printf '20 projects:                          %.2f s, %.2f bare starts (goal: under 1.4)\n' "$t20" "$(calc "$t20 / $bare")"
printf '100 projects:                         %.2f s, %.2f bare starts (goal: under 2.5)\n' "$t100" "$(calc "$t100 / $bare")"
printf 'per project beyond the first, of 100: %.1f ms (goal: at most 10)\n' "$(calc "($t100 - $bare) * 1000 / 99")"
printf '20 projects among 20,000 files:       %.2f s, %.2f times the 20 alone (goal: at most 1.2)\n' \
    "$tbig" "$(calc "$tbig / $t20")"
printf 'a bare start that mounts that folder: %.2f s (DOSBox reads the whole folder when it mounts it)\n' "$bare_big"
printf 'beyond those starts, 20 among 20,000: %.0f ms, 20 alone: %.0f ms\n' \
    "$(calc "($tbig - $bare_big) * 1000")" "$(calc "($t20 - $bare) * 1000")"
