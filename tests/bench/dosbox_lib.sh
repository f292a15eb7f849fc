# Shared by the DOSBox benchmarks (sourced): the build's DOSBox MAKE.EXE and
# DOS test programs, a temporary tree, a bare emulator start, timed runs,
# medians. Sets build, programs, dosbox and tmp; removes tmp on exit.
build=$(cd "${1:-build}" && pwd)
programs=$build/tests/programs/dos
[ -f "$programs/SPIN.COM" ] || { echo "no DOS test programs in $programs (nasm missing?)"; exit 1; }
dosbox=$(command -v dosbox) || { echo "dosbox is not installed"; exit 1; }
tmp=$(mktemp -d "${TMPDIR:-/tmp}/prjgen-dosbox-bench.XXXXXX")
trap 'rm -rf "$tmp"' EXIT
mkdir -p "$tmp/bin" "$tmp/temp" "$tmp/home"
cp "$build/standins/dosbox/MAKE.EXE" "$tmp/bin/"
ln -s "$dosbox" "$tmp/bin/dosbox"

now() { date +%s.%N; }
# Arithmetic on the decimal seconds date gives.
calc() { awk "BEGIN { print $1 }"; }
# The median of the numbers given.
median() { printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

# Seconds one headless DOSBox takes to run the [autoexec] lines given (one
# argument each) and end, with the [cpu] settings core=dynamic and
# cycles=max; drive C is the DOS test programs.
bare_dosbox() {
    {
        printf '[sdl]\noutput=surface\n[mixer]\nnosound=true\n[cpu]\ncore=dynamic\ncycles=max\n[autoexec]\n'
        printf 'MOUNT C "%s"\n' "$programs"
        printf '%s\n' "$@" EXIT
    } > "$tmp/bare.conf"
    local start=$(now)
    HOME=$tmp/home SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy "$dosbox" -conf "$tmp/bare.conf" > /dev/null 2>&1
    calc "$(now) - $start"
}

# Runs the command given in FOLDER with the environment prjgen's users give
# it (the PATH leading to MAKE.EXE and the emulator); its output goes to
# $tmp/out.
in_run() {  # FOLDER COMMAND...
    local folder=$1
    shift
    (cd "$folder" && env -i PATH="${tmp^^}/BIN" TMPDIR="${tmp^^}/TEMP" "$@" > "$tmp/out" 2>&1 < /dev/null) || true
}

# Seconds in_run takes with the arguments given.
timed_in_run() {  # FOLDER COMMAND...
    local start=$(now)
    in_run "$@"
    calc "$(now) - $start"
}
