#!/usr/bin/env bash
# The DOSBox MAKE.EXE with the fake emulator (fake_emulator), on every host:
# the emulator's start and environment, the output passed on, the recorded
# ERRORLEVEL, the time limit and an emulator that records nothing.
# dosbox_fake.sh CASE, CASE one of level, lines, no-level, time-limit.
# HOST_RUN, when set, is the command that runs a program of the build
# (Wine for the Windows build); the console's lines then end in CR LF.
set -u
: "${DOSBOX_MAKE:?}" "${FAKE_EMULATOR:?}"
tmp=$(mktemp -d "${TMPDIR:-/tmp}/prjgen-dosbox-fake.XXXXXX")
trap 'rm -rf "$tmp"' EXIT
mkdir "$tmp/work" "$tmp/temp"
cp "$DOSBOX_MAKE" "$tmp/MAKE.EXE"
cp "$FAKE_EMULATOR" "$tmp/work/"
emulator=./$(basename "$FAKE_EMULATOR")
failed=0
fail() { echo "FAIL: $*"; failed=1; }

run() {  # MAKE_COMMAND [LINE...] -- WORDS...
    {
        echo "emulator = $emulator"
        echo "make = $1"
        echo "share emulator = no"
        shift
        while [ $# -gt 0 ] && [ "$1" != -- ]; do echo "$1"; shift; done
    } > "$tmp/work/DOSBOX.CFG"
    shift
    status=0
    if [ -n "${HOST_RUN:-}" ]; then
        (cd "$tmp/work" && $HOST_RUN "$tmp/MAKE.EXE" "$@") > "$tmp/out" 2> "$tmp/err" < /dev/null || status=$?
        tr -d '\r' < "$tmp/out" > "$tmp/out.lf" && mv "$tmp/out.lf" "$tmp/out"
        tr -d '\r' < "$tmp/err" > "$tmp/err.lf" && mv "$tmp/err.lf" "$tmp/err"
    else
        (cd "$tmp/work" && exec env -i PATH=/USR/BIN:/BIN TMPDIR="${tmp^^}/TEMP" "$tmp/MAKE.EXE" "$@") \
            > "$tmp/out" 2> "$tmp/err" < /dev/null || status=$?
        [ -z "$(ls -A "$tmp/temp")" ] || fail "left in the temporary folder: $(ls -A "$tmp/temp")"
    fi
}
expect() {  # STATUS STDOUT STDERR
    [ "$status" = "$1" ] || fail "exit status $status, expected $1"
    [ "$(cat "$tmp/out")" = "$2" ] || { fail "standard output differs"; diff <(echo "$2") "$tmp/out" | head -20; }
    [ "$(cat "$tmp/err")" = "$3" ] || { fail "error stream differs"; diff <(echo "$3") "$tmp/err" | head -20; }
}

case "${1:-}" in
    level)
        run 'LEVEL 3' -- -s '-DP=5%' -fMAKEFILE.MAK
        expect 3 $'fake DOS MAKE: LEVEL 3 -s -DP=5% -fMAKEFILE.MAK\nSDL_VIDEODRIVER=dummy' ""
        run 'LEVEL 0' -- -fMAKEFILE.MAK
        expect 0 $'fake DOS MAKE: LEVEL 0 -fMAKEFILE.MAK\nSDL_VIDEODRIVER=dummy' ""
        ;;
    lines)
        run 'LINES 20000' -- -fMAKEFILE.MAK
        expect 0 "$(for i in $(seq 20000); do echo "line $i"; done)" ""
        ;;
    no-level)
        run 'NOLEVEL' -- -fMAKEFILE.MAK
        expect 126 "" "MAKE.EXE (DOSBox): the emulator ended with exit status 0 without recording the ERRORLEVEL of DOS MAKE"
        ;;
    time-limit)
        start=$SECONDS
        run 'HANG' 'time limit = 1' -- -fMAKEFILE.MAK
        expect 124 "" "MAKE.EXE (DOSBox): DOS MAKE did not end within the time limit of 1 second; the emulator was ended"
        [ $((SECONDS - start)) -le 10 ] || fail "took $((SECONDS - start)) s for a limit of 1 s"
        if [ -z "${HOST_RUN:-}" ] && pgrep -f "$tmp/temp" > /dev/null; then fail "the emulator still runs"; fi
        ;;
    *) echo "usage: dosbox_fake.sh level|lines|no-level|time-limit"; exit 2 ;;
esac
[ $failed -eq 0 ] && echo "ok"
exit $failed
