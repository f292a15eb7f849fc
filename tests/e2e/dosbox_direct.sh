#!/usr/bin/env bash
# The DOSBox MAKE.EXE run directly, as prjgen runs it but without prjgen, so
# that its own exit status can be seen: dosbox_direct.sh CASE runs the
# function case_CASE (each - written _), the test dosbox.direct.CASE.
# Each run gets the upper-cased environment prjgen hands on: PATH (its own
# folder, where a link to the emulator is) and TMPDIR (a folder of the test's
# own, which must be empty again afterwards).
set -u
here=$(cd "$(dirname "$0")" && pwd)
source "$here/lib.sh"
: "${DOSBOX_MAKE:?}" "${DOS_PROGRAMS:?}"
tmp=$(mktemp -d "${TMPDIR:-/tmp}/prjgen-dosbox-test.XXXXXX")
trap 'rm -rf "$tmp"' EXIT

# A fresh setting: $tmp/NAME/bin holds MAKE.EXE, $tmp/NAME/work is the
# current directory, with DOSBOX.CFG for the DOS MAKE command given. Each
# MAKE.EXE runs an emulator of its own, so that it is gone when it ends.
setting() {  # NAME MAKE_COMMAND [LINE...]
    local name=$1
    shift
    mkdir -p "$tmp/$name/bin" "$tmp/$name/work" "$tmp/$name/temp"
    (cd "$tmp/$name/work" && use_dosbox_make "$tmp/$name/bin" "$@" 'share emulator = no')
}
# Runs MAKE.EXE of setting NAME with the words given; its output goes to
# NAME/out and NAME/err, its exit status to NAME/status.
run_in() {  # NAME WORD...
    local name=$1 d=$tmp/$1
    shift
    local status=0
    (cd "$d/work" && exec env -i PATH="${d^^}/BIN" TMPDIR="${d^^}/TEMP" "$d/bin/MAKE.EXE" "$@") \
        > "$d/out" 2> "$d/err" < /dev/null || status=$?
    echo $status > "$d/status"
}
status_of() { cat "$tmp/$1/status"; }
expect_status() {  # NAME STATUS
    [ "$(status_of "$1")" = "$2" ] || { fail "$1: exit status $(status_of "$1"), expected $2"; sed 's/^/  | /' "$tmp/$1/err"; }
}
expect_err() {  # NAME TEXT: the whole error stream
    [ "$(cat "$tmp/$1/err")" = "$2" ] || { fail "$1: error stream differs"; diff <(echo "$2") "$tmp/$1/err"; }
}
expect_clean() {  # NAME: no temporary folder left, no emulator running
    [ -z "$(ls -A "$tmp/$1/temp")" ] || fail "$1: left in the temporary folder: $(ls -A "$tmp/$1/temp")"
    local left
    left=$(processes_in "$tmp/$1/temp/*")
    if [ -n "$left" ]; then fail "$1: an emulator still runs"; kill -KILL $left; fi
}

case_errorlevels() {
    need_dosbox
    # Each level, all at once; and a DOS MAKE that is not there.
    local level
    for level in 0 1 2 255; do
        setting level$level "C:\\LEVEL.COM $level"
        run_in level$level -s -fMAKEFILE.MAK &
    done
    setting absent 'NOSUCH'
    run_in absent -fMAKEFILE.MAK &
    wait
    for level in 0 1 2 255; do
        expect_status level$level $level
        expect_err level$level ""
        [ ! -s "$tmp/level$level/out" ] || fail "level$level: output: $(cat "$tmp/level$level/out")"
        expect_clean level$level
    done
    # The preset ERRORLEVEL: a command DOS cannot find is no success.
    expect_status absent 255
    expect_clean absent
}

case_output() {
    need_dosbox
    setting lines 'C:\LINES.COM'
    run_in lines &
    setting record 'C:\RECORD.COM' 'set PATH = C:\;C:\TC\BIN' 'set include = C:\TC\INCLUDE'
    printf 'all:\r\n' > "$tmp/record/work/MAKEFILE.MAK"
    run_in record -s "-DP=5%" -fMAKEFILE.MAK &
    setting gap 'C:\GAP.COM'
    run_in gap &
    wait
    expect_status lines 0
    expect_err lines ""
    cmp -s "$tmp/lines/out" <(for i in $(seq -w 1 5000); do echo "line $i"; done) ||
        fail "lines: the 5000 lines did not arrive as written, with line feeds: $(head -c 100 "$tmp/lines/out" | od -c | head -3)"
    expect_clean lines

    # A write of zero bytes in the middle: the output is the text alone.
    expect_status gap 0
    [ "$(od -An -c "$tmp/gap/out")" = "$(printf 'before after\n' | od -An -c)" ] ||
        { fail "gap: the output differs"; od -c "$tmp/gap/out"; }
    expect_clean gap

    expect_status record 0
    expect_err record ""
    local want
    want=$(printf '%s\r\n' 'tail=[ -s -DP=5% -fMAKEFILE.MAK]' 'cwd=D:\' 'MAKEFILE.MAK=found' 'makefile.rsp=missing' \
        'env=COMSPEC=Z:\COMMAND.COM' 'env=PATH=C:\;C:\TC\BIN' 'env=INCLUDE=C:\TC\INCLUDE' '')
    [ "$(cat "$tmp/record/work/RECORD.TXT")" = "$want" ] ||
        { fail "record: RECORD.TXT differs"; diff <(echo "$want" | cat -A) <(cat -A "$tmp/record/work/RECORD.TXT"); }
    [ "$(cat "$tmp/record/out")" = "$(echo "$want" | tr -d '\r')" ] ||
        { fail "record: the output differs"; cat -A "$tmp/record/out"; }
    # Nothing of the run is left in the project's folder.
    [ "$(cd "$tmp/record/work" && echo *)" = "DOSBOX.CFG MAKEFILE.MAK RECORD.TXT" ] ||
        fail "record: the current directory holds $(cd "$tmp/record/work" && echo *)"
    expect_clean record
}

# Sends SIGNAL to MAKE.EXE once the emulator runs DOS MAKE; it must end the
# emulator, remove its folder and end by the same signal.
stop_by() {  # NAME SIGNAL STATUS
    local name=$1 d=$tmp/$1
    setting "$name" 'C:\FOREVER.COM'
    # A background job of a script starts with SIGINT ignored: given back.
    (cd "$d/work" && exec env -i PATH="${d^^}/BIN" TMPDIR="${d^^}/TEMP" \
        "$(command -v env)" --default-signal=INT "$d/bin/MAKE.EXE" -fMAKEFILE.MAK) > "$d/out" 2> "$d/err" < /dev/null &
    local pid=$! i
    for i in $(seq 100); do
        [ -n "$(processes_in "$d/temp/*")" ] && break
        sleep 0.1
    done
    [ -n "$(processes_in "$d/temp/*")" ] || fail "$name: the emulator did not start"
    sleep 0.5
    kill -"$2" $pid
    local status=0
    wait $pid || status=$?
    [ $status = "$3" ] || fail "$name: exit status $status, expected $3 (ended by SIG$2)"
    expect_err "$name" ""
    expect_clean "$name"
}

case_signals() {
    need_dosbox
    stop_by interrupted INT 130
    stop_by terminated TERM 143
}

case_time_limit() {
    need_dosbox
    setting forever 'C:\FOREVER.COM' 'time limit = 1'
    local start=$SECONDS
    run_in forever -fMAKEFILE.MAK
    expect_status forever 124
    expect_err forever "MAKE.EXE (DOSBox): DOS MAKE did not end within the time limit of 1 second; the emulator was ended"
    [ $((SECONDS - start)) -le 5 ] || fail "forever: took $((SECONDS - start)) s for a limit of 1 s"
    expect_clean forever
}

case_configuration() {
    need_dos_programs
    local d
    # None in the current directory or beside the program.
    setting none 'MAKE' && rm "$tmp/none/work/DOSBOX.CFG"
    run_in none -fMAKEFILE.MAK
    expect_status none 125
    expect_err none "MAKE.EXE (DOSBox): no configuration: DOSBOX.CFG is neither in the current directory ($tmp/none/work) nor beside this program ($tmp/none/bin)"
    # A faulty line, named with its file (as spelled) and number; the one
    # beside the program is not used then.
    setting faulty 'MAKE' && rm "$tmp/faulty/work/DOSBOX.CFG"
    printf '# the toolchain\r\nmount C = /dos\r\n' > "$tmp/faulty/work/dosbox.cfg"
    cp "$tmp/none/bin/MAKE.EXE" "$tmp/faulty/bin/" && echo 'make = MAKE' > "$tmp/faulty/bin/DOSBOX.CFG"
    run_in faulty -fMAKEFILE.MAK
    expect_status faulty 125
    expect_err faulty 'MAKE.EXE (DOSBox): dosbox.cfg:2: unknown key "mount C"'
    # A drive's folder that is not there.
    setting nofolder 'MAKE' && echo "drive E = $tmp/nofolder/missing" >> "$tmp/nofolder/work/DOSBOX.CFG"
    run_in nofolder -fMAKEFILE.MAK
    expect_status nofolder 125
    expect_err nofolder "MAKE.EXE (DOSBox): DOSBOX.CFG:4: the folder of drive E, $tmp/nofolder/missing, is not there"
    # Set entries past what a DOS environment holds, named at the line that
    # passes it.
    setting bigenv 'MAKE' "set A = $(printf '%32000s' '' | tr ' ' a)"
    run_in bigenv -fMAKEFILE.MAK
    expect_status bigenv 125
    expect_err bigenv "MAKE.EXE (DOSBox): DOSBOX.CFG:3: the set entries come to 32036 bytes with this one, more than the 32000 a DOS environment holds"
    # A refused word.
    setting refused 'MAKE'
    run_in refused -s '-DA<B' -fMAKEFILE.MAK
    expect_status refused 125
    expect_err refused 'MAKE.EXE (DOSBox): cannot pass "-DA<B" to DOS MAKE: a DOS batch file cannot carry <, > or |'
    # The emulator: not on the PATH (one in the current directory does not
    # count, even with "." on the PATH); one that ends without recording a
    # level; one that cannot be started.
    setting noemulator 'MAKE' && rm -f "$tmp/noemulator/bin/dosbox"
    printf '#!/bin/sh\nexit 0\n' > "$tmp/noemulator/work/dosbox" && chmod +x "$tmp/noemulator/work/dosbox"
    d=$tmp/noemulator
    (cd "$d/work" && exec env -i PATH=".:${d^^}/BIN" "$d/bin/MAKE.EXE" -fMAKEFILE.MAK) > "$d/out" 2> "$d/err"
    echo $? > "$d/status"
    expect_status noemulator 127
    expect_err noemulator "MAKE.EXE (DOSBox): the emulator dosbox (DOSBOX.CFG) was not found"
    setting silent 'MAKE' 'emulator = /bin/false'
    run_in silent -fMAKEFILE.MAK
    expect_status silent 126
    expect_err silent "MAKE.EXE (DOSBox): the emulator ended with exit status 1 without recording the ERRORLEVEL of DOS MAKE"
    expect_clean silent
    setting garbage 'MAKE' 'emulator = ./not-a-program'
    printf '\x01\x02\x03garbage' > "$tmp/garbage/work/not-a-program" && chmod +x "$tmp/garbage/work/not-a-program"
    run_in garbage -fMAKEFILE.MAK
    expect_status garbage 126
    expect_err garbage "MAKE.EXE (DOSBox): cannot start the emulator $tmp/garbage/work/./not-a-program: Exec format error"
    expect_clean garbage
    [ -n "$(command -v dosbox)" ] || { [ $failed -eq 0 ] && echo "ok (the cases that run DOSBox skipped: dosbox is not installed)"; exit $failed; }
    # Beside the program when the current directory has none; its relative
    # folders are taken in its own folder.
    setting beside 'MAKE' && rm "$tmp/beside/work/DOSBOX.CFG"
    ln -s "$DOS_PROGRAMS" "$tmp/beside/bin/dos-programs"
    printf 'drive C = dos-programs\nmake = C:\\LEVEL.COM 4\n' > "$tmp/beside/bin/DOSBOX.CFG"
    run_in beside -fMAKEFILE.MAK &
    # The current directory's first, and used alone.
    setting first 'C:\LEVEL.COM 3'
    cp "$tmp/beside/bin/DOSBOX.CFG" "$tmp/first/bin/" && ln -s "$DOS_PROGRAMS" "$tmp/first/bin/dos-programs"
    run_in first -fMAKEFILE.MAK &
    wait
    expect_status beside 4
    expect_err beside ""
    expect_status first 3
    expect_err first ""
}

case_no_output() {
    need_dosbox
    # The job server alone, on a drive of its own, with a job whose MAKE.OUT
    # cannot be made (a folder has the name): DONE.TXT says so, O and the DOS
    # error code, whole.
    local d=$tmp/server i
    mkdir -p "$d/MAKE.OUT" "$d/home"
    cp "$DOS_PROGRAMS/SERVER.COM" "$d/"
    printf 'PATH=Z:\\\0\0' > "$d/JOB.ENV"
    printf '@ECHO OFF\r\n' > "$d/JOB.BAT"
    printf '[autoexec]\nMOUNT E "%s"\nE:\nE:\\SERVER.COM\nEXIT\n' "$d" > "$d/emulator.conf"
    HOME=$d/home SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy dosbox -conf "$d/emulator.conf" > /dev/null 2>&1 < /dev/null &
    local emulator=$!
    for i in $(seq 100); do
        [ -s "$d/DONE.TXT" ] && break
        sleep 0.1
    done
    kill -KILL $emulator 2> /dev/null
    wait $emulator 2> /dev/null
    grep -qaE $'^O[0-9]+\r$' "$d/DONE.TXT" ||
        fail "no-output: DONE.TXT holds $(od -An -c "$d/DONE.TXT" 2> /dev/null | head -2)"
    # DONE.TXT cannot be made (a folder has the name): no job runs, and the
    # emulator ends at once, so the host knows without waiting for the time
    # limit.
    rm -rf "$d/MAKE.OUT" "$d/DONE.TXT"
    mkdir "$d/DONE.TXT"
    printf 'PATH=Z:\\\0\0' > "$d/JOB.ENV"
    printf '@ECHO OFF\r\nECHO ran > RAN.TXT\r\n' > "$d/JOB.BAT"
    HOME=$d/home SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy dosbox -conf "$d/emulator.conf" > /dev/null 2>&1 < /dev/null &
    emulator=$!
    for i in $(seq 100); do
        kill -0 $emulator 2> /dev/null || break
        sleep 0.1
    done
    if kill -0 $emulator 2> /dev/null; then
        fail "no-done: the emulator still runs after ten seconds"
        kill -KILL $emulator
    fi
    wait $emulator 2> /dev/null
    [ ! -e "$d/RAN.TXT" ] || fail "no-done: the job ran with nowhere to record its end"
}

run_named_case "${1:-}"
