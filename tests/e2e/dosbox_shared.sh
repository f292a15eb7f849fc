#!/usr/bin/env bash
# The emulator the MAKE.EXEs of one run share: dosbox_shared.sh CASE runs the
# function case_CASE (each - written _), the test dosbox.shared.CASE.
# A run is a process that starts MAKE.EXE; here a `bash -c` of the test's
# own (or prjgen), so that its end ends the shared emulator.
set -u
here=$(cd "$(dirname "$0")" && pwd)
source "$here/lib.sh"
: "${DOSBOX_MAKE:?}" "${DOS_PROGRAMS:?}" "${PRJGEN:?}"
need_dosbox
need_dos_programs
tmp=$(mktemp -d "${TMPDIR:-/tmp}/prjgen-dosbox-shared.XXXXXX")
trap 'pkill -KILL -f "$tmp/" 2> /dev/null; rm -rf "$tmp"' EXIT
mkdir -p "$tmp/bin" "$tmp/work" "$tmp/temp"
cd "$tmp/work"
failed=0
fail() { echo "FAIL: $*"; failed=1; }
export TMP_UPPER=${tmp^^}

# Runs the lines given as one run: each `mk WORD...` in it is one MAKE.EXE,
# whose exit status is appended to $tmp/statuses, its output to $tmp/out
# and its error stream to $tmp/err.
as_one_run() {
    : > "$tmp/statuses"
    : > "$tmp/out"
    : > "$tmp/err"
    env -i PATH="$TMP_UPPER/BIN" TMPDIR="$TMP_UPPER/TEMP" MAKE_EXE="$tmp/bin/MAKE.EXE" T="$tmp" \
        /bin/bash -c 'mk() { "$MAKE_EXE" "$@" >> "$T/out" 2>> "$T/err" < /dev/null; echo $? >> "$T/statuses"; }
'"$1"'
true'
}
emulators() { pgrep -f "$tmp/(temp|bin)" | wc -l; }
# Waits at most two seconds for the emulators and the private folders to go.
expect_gone() {  # WHAT
    local i
    for i in $(seq 20); do
        [ "$(emulators)" = 0 ] && [ -z "$(ls -A "$tmp/temp")" ] && return
        sleep 0.1
    done
    fail "$1: after two seconds: $(emulators) emulator processes, in the temporary folder: $(ls -A "$tmp/temp")"
}
expect() {  # WHAT STATUSES OUT ERR
    [ "$(tr '\n' ' ' < "$tmp/statuses")" = "$2" ] || fail "$1: exit statuses $(tr '\n' ' ' < "$tmp/statuses"), expected $2"
    [ "$(cat "$tmp/out")" = "$3" ] || { fail "$1: standard output differs"; diff <(echo "$3") "$tmp/out" | head -20; }
    [ "$(cat "$tmp/err")" = "$4" ] || { fail "$1: error stream differs"; diff <(echo "$4") "$tmp/err" | head -20; }
}

case_levels() {
    # Each level through one emulator, a failed project between two good
    # ones: LEVEL.COM ends with the number that begins its command tail.
    use_dosbox_make "$tmp/bin" 'C:\LEVEL.COM'
    local start=$SECONDS
    as_one_run 'for n in 0 1 2 255 0; do mk $n -fMAKEFILE.MAK; /bin/ls "$T/temp" >> "$T/folders"; done'
    expect levels "0 1 2 255 0 " "" ""
    [ "$(sort -u "$tmp/folders" | wc -l)" = 1 ] || fail "levels: not one emulator: $(sort -u "$tmp/folders" | tr '\n' ' ')"
    expect_gone levels
}

case_fresh_state() {
    # A DOS MAKE that changes the folder of two drives, the drive and the
    # environment; the next one finds them as the first did.
    mkdir -p "$tmp/tools/SUB" SUB
    use_dosbox_make "$tmp/bin" 'CALL STEP.BAT' "drive E = $tmp/tools" 'set KEEP = 1'
    printf '@ECHO OFF\r\nIF "%%1"=="change" GOTO CHANGE\r\nC:\\RECORD.COM\r\nGOTO END\r\n:CHANGE\r\nSET LEFT=OVER\r\nSET KEEP=\r\nCD SUB\r\nCD E:\\SUB\r\nE:\r\nC:\\LEVEL.COM 0\r\n:END\r\n' > STEP.BAT
    as_one_run 'mk record; mk change; mk record'
    local want=('tail=[]' 'cwd=D:\' 'MAKEFILE.MAK=missing' 'makefile.rsp=missing' \
        'env=PATH=Z:\' 'env=COMSPEC=Z:\COMMAND.COM' 'env=KEEP=1' '')
    expect fresh-state "0 0 0 " "$(printf '%s\n' "${want[@]}" "${want[@]}")" ""
}

case_batch_make() {
    # A batch file as make: its output comes through, its level is kept.
    use_dosbox_make "$tmp/bin" 'CALL BUILD.BAT'
    printf '@ECHO OFF\r\nECHO compiling\r\nC:\\LEVEL.COM %%1\r\n' > BUILD.BAT
    as_one_run 'mk 3; mk 0'
    expect batch-make "3 0 " $'compiling\ncompiling' ""

}

case_time_limit() {
    # A DOS MAKE past the time limit fails its project; the next is made.
    use_dosbox_make "$tmp/bin" 'CALL STEP.BAT' 'time limit = 1'
    printf '@ECHO OFF\r\nIF "%%1"=="hang" C:\\FOREVER.COM\r\nC:\\LEVEL.COM 0\r\n' > STEP.BAT
    as_one_run 'mk hang; mk go'
    expect time-limit "124 0 " "" \
        "MAKE.EXE (DOSBox): DOS MAKE did not end within the time limit of 1 second; the emulator was ended"
    expect_gone time-limit
}

# Starts prjgen on a project whose DOS MAKE (default TALK.COM: it talks and
# never ends) never ends, in a process group of its own, its output in
# $tmp/out and its error stream in $tmp/err (or both in the file given);
# waits until the emulator runs DOS MAKE.
start_stuck_run() {  # [MAKE_COMMAND [LOG]]
    use_dosbox_make "$tmp/bin" "${1:-C:\\TALK.COM}" "${extra_config[@]}"
    printf 'demo.c\r\n' > DEMO.PRJ
    if [ -n "${2:-}" ]; then
        setsid env -i PATH="$TMP_UPPER/BIN" TMPDIR="$TMP_UPPER/TEMP" "$PRJGEN" demo > "$2" 2>&1 < /dev/null &
    else
        setsid env -i PATH="$TMP_UPPER/BIN" TMPDIR="$TMP_UPPER/TEMP" "$PRJGEN" demo > "$tmp/out" 2> "$tmp/err" < /dev/null &
    fi
    run_pid=$!
    local i
    for i in $(seq 50); do
        [ -f "$tmp"/temp/*/MAKE.OUT ] 2> /dev/null && break
        sleep 0.1
    done
    sleep 0.3
}
extra_config=()

# Stops the run start_stuck_run started: INT (Ctrl-C: to the group), TERM
# (to prjgen) or LIMIT (waits for the time limit); waits for its end.
stop_run() {  # HOW
    case $1 in
        INT) kill -INT -- -$run_pid ;;
        TERM) kill -TERM $run_pid ;;
    esac
    wait $run_pid 2> /dev/null
}

# Waits at most five seconds for FILE to hold N lines, or a line with TEXT.
wait_lines() {  # FILE N [TEXT]
    local i
    for i in $(seq 50); do
        if [ -n "${3:-}" ]; then grep -qF "$3" "$1" && return; else [ "$(grep -c . "$1")" -ge "$2" ] && return; fi
        sleep 0.1
    done
    return 1
}

case_kill_make() {
    start_stuck_run
    pkill -KILL -P $run_pid -x MAKE.EXE || fail "kill-make: no MAKE.EXE to kill"
    expect_gone kill-make
    kill -KILL -- -$run_pid 2> /dev/null
    wait $run_pid 2> /dev/null
}

case_kill_group() {
    start_stuck_run
    kill -KILL -- -$run_pid
    wait $run_pid 2> /dev/null
    expect_gone kill-group
}

case_stops() {
    # Ctrl-C (SIGINT to the group) and SIGTERM to prjgen: what DOS MAKE
    # wrote before is shown.
    local signal
    for signal in INT TERM; do
        start_stuck_run
        if [ $signal = INT ]; then kill -INT -- -$run_pid; else kill -TERM $run_pid; fi
        wait $run_pid 2> /dev/null
        grep -q '^making DEMO.EXE$' "$tmp/out" || { fail "stops: SIG$signal: the line DOS MAKE wrote is lost"; cat "$tmp/out"; }
        expect_gone "stops: SIG$signal"
    done
}

case_every_line() {
    # A DOS MAKE that prints a line every 100 ms: its lines come through as
    # they are written, and whatever stops it, every line it printed is
    # shown, in order, none lost at the end.
    local how
    for how in INT TERM LIMIT; do
        extra_config=()
        [ $how != LIMIT ] || extra_config=('time limit = 3')
        start_stuck_run 'C:\TICK.COM 0 100'
        wait_lines "$tmp/out" 1 'tick 5' || fail "every-line: $how: no 5 lines while DOS MAKE runs: $(cat "$tmp/out")"
        local seen n
        seen=$(grep -c '^tick ' "$tmp/out")
        stop_run $how
        n=$(grep -c '^tick ' "$tmp/out")
        [ "$n" -ge "$seen" ] && { [ $how != LIMIT ] || [ "$n" -ge 10 ]; } ||
            fail "every-line: $how: $n lines after the stop, $seen before it"
        [ "$(grep '^tick ' "$tmp/out")" = "$(seq -f 'tick %g' 1 "$n")" ] ||
            { fail "every-line: $how: the lines are not tick 1 to tick $n"; head -c 600 "$tmp/out"; }
        expect_gone "every-line: $how"
    done
    extra_config=()
}

case_stop_names_written() {
    # A stop while DOS MAKE writes OBJ\SUB.OBJ, while the host writes a file
    # in the same folder, edits a source and takes the run's output in the
    # project's folder: OBJ\SUB.OBJ is named, and nothing else; with the
    # emulator shared and alone.
    local share
    for share in yes no; do
        rm -rf OBJ && mkdir OBJ
        printf 'int x;\r\n' > DEMO.C
        extra_config=("share emulator = $share")
        start_stuck_run 'C:\HALF.COM' prjgen.log
        wait_lines prjgen.log 1 'compiling SUB.C' || fail "stop-names-written: share $share: DOS MAKE said nothing"
        printf 'host\n' > OBJ/HOST.TXT
        printf 'int y;\r\n' >> DEMO.C
        stop_run TERM
        [ "$(grep -c 'check' prjgen.log)" = 1 ] &&
            grep -qxF 'MAKE.EXE (DOSBox): DOS MAKE was stopped; check OBJ\SUB.OBJ, which it wrote and a stop may have cut short' prjgen.log ||
            { fail "stop-names-written: share $share: the stop message is not the one expected"; cat prjgen.log; }
        [ "$(cat OBJ/SUB.OBJ)" = "half an object" ] || fail "stop-names-written: share $share: OBJ/SUB.OBJ holds $(cat OBJ/SUB.OBJ)"
        expect_gone "stop-names-written: share $share"
    done
    extra_config=()
}

case_refused() {
    # Two makefiles DOS would take for one; a temporary folder anyone may
    # write without the sticky bit; an emulator that is there but cannot run.
    use_dosbox_make "$tmp/bin" 'C:\LEVEL.COM'
    : > MAKEFILE.MAK
    : > makefile.mak
    as_one_run 'mk -fMAKEFILE.MAK'
    expect twins "125 " "" "MAKE.EXE (DOSBox): DOS would see MAKEFILE.MAK and makefile.mak in the current directory as one file, MAKEFILE.MAK, and might read any of them; remove the ones not wanted"
    rm makefile.mak
    chmod 777 "$tmp/temp"
    as_one_run 'mk -fMAKEFILE.MAK'
    expect open-temp "125 " "" "MAKE.EXE (DOSBox): the temporary folder $tmp/temp may be written by others and has no sticky bit, so another user could swap the files of a run; set TMPDIR to a folder of your own"
    chmod 700 "$tmp/temp"
    rm "$tmp/bin/dosbox" && printf '#!/bin/sh\n' > "$tmp/bin/dosbox" && chmod 644 "$tmp/bin/dosbox"
    as_one_run 'mk -fMAKEFILE.MAK'
    expect not-executable "126 " "" "MAKE.EXE (DOSBox): the emulator $tmp/bin/dosbox (DOSBOX.CFG) is not a program this user may run"
}

case_long_folder() {
    # A project 300 characters deep, past what DOSBox takes as a path.
    local deep=$tmp/work
    while [ ${#deep} -lt 300 ]; do deep=$deep/a-rather-long-folder-name; done
    mkdir -p "$deep"
    cd "$deep"
    use_dosbox_make "$tmp/bin" 'C:\RECORD.COM'
    : > MAKEFILE.MAK
    as_one_run 'mk -fMAKEFILE.MAK'
    local want
    want=$(printf '%s\n' 'tail=[ -fMAKEFILE.MAK]' 'cwd=D:\' 'MAKEFILE.MAK=found' 'makefile.rsp=missing' \
        'env=PATH=Z:\' 'env=COMSPEC=Z:\COMMAND.COM' '')
    expect long-folder "0 " "$want" ""
    [ -f RECORD.TXT ] || fail "long-folder: RECORD.TXT is not in the deep folder"
}

run_named_case "${1:-}"
