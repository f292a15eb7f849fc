#!/usr/bin/env bash
# A batch of 20 projects through the shared emulator, with a DOS MAKE that
# ends at once, beside one bare start of the emulator, measured in the same
# run. Not a test: it prints the figures.
#   bash tests/bench/dosbox_batch.sh BUILD_DIR
set -eu
build=$(cd "${1:-build}" && pwd)
programs=$build/tests/programs/dos
[ -f "$programs/LEVEL.COM" ] || { echo "no DOS test programs in $programs (nasm missing?)"; exit 1; }
dosbox=$(command -v dosbox) || { echo "dosbox is not installed"; exit 1; }
tmp=$(mktemp -d "${TMPDIR:-/tmp}/prjgen-dosbox-bench.XXXXXX")
trap 'rm -rf "$tmp"' EXIT
mkdir -p "$tmp/bin" "$tmp/work" "$tmp/temp" "$tmp/home"
cp "$build/standins/dosbox/MAKE.EXE" "$tmp/bin/"
ln -s "$dosbox" "$tmp/bin/dosbox"
printf 'drive C = %s\nmake = C:\\LEVEL.COM 0\n' "$programs" > "$tmp/work/DOSBOX.CFG"
for i in $(seq -w 1 20); do printf 'p%s.c\r\n' "$i" > "$tmp/work/P$i.PRJ"; done
now() { date +%s.%N; }
# Arithmetic on the decimal seconds date gives.
calc() { awk "BEGIN { print $1 }"; }

printf '[sdl]\noutput=surface\n[mixer]\nnosound=true\n[autoexec]\nEXIT\n' > "$tmp/bare.conf"
start=$(now)
HOME=$tmp/home SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy "$dosbox" -conf "$tmp/bare.conf" > /dev/null 2>&1
bare=$(calc "$(now) - $start")

start=$(now)
(cd "$tmp/work" && env -i PATH="${tmp^^}/BIN" TMPDIR="${tmp^^}/TEMP" "$build/prjgen" '*' > "$tmp/out" 2>&1) || true
batch=$(calc "$(now) - $start")
made=$(tail -1 "$tmp/out")

printf 'one bare emulator start:      %.2f s\n' "$bare"
printf '20 projects, shared emulator: %.2f s (%s)\n' "$batch" "$made"
printf 'per project beyond the first: %.0f ms\n' "$(calc "($batch - $bare) * 1000 / 19")"
printf 'batch / bare start:           %.2f (goal: under 2)\n' "$(calc "$batch / $bare")"
