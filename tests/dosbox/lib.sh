# Helpers for the DOSBox cases (sourced by their setup and check scripts and
# by direct.sh). DOSBOX_MAKE is the built MAKE.EXE, DOS_STANDINS the folder
# of the DOS stand-ins (RECORD.COM, LEVEL.COM, LINES.COM, FOREVER.COM,
# NTHFAIL.COM).

# Exits 77, saying why, when DOSBox or the DOS stand-ins are missing.
need_dosbox() {
    command -v dosbox > /dev/null || { echo "skipped: dosbox is not installed (apt-get install dosbox)"; exit 77; }
    need_standins
}
need_standins() {
    [ -f "$DOS_STANDINS/RECORD.COM" ] ||
        { echo "skipped: no DOS stand-ins: nasm was not found when the build was configured"; exit 77; }
}

# use_dosbox_make DIR MAKE_COMMAND [LINE...]
# Puts MAKE.EXE and a link to the emulator in DIR, and writes DOSBOX.CFG in
# the current directory: drive C on the DOS stand-ins, the DOS MAKE command
# given, and any further lines as they are.
use_dosbox_make() {
    local dir=$1 make=$2
    shift 2
    cp "$DOSBOX_MAKE" "$dir/MAKE.EXE"
    if command -v dosbox > /dev/null; then ln -sf "$(command -v dosbox)" "$dir/dosbox"; fi
    {
        echo "drive C = $DOS_STANDINS"
        echo "make = $make"
        local line
        for line in "$@"; do echo "$line"; done
    } > DOSBOX.CFG
}
