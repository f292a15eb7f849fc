#!/usr/bin/env bash
# The DOSBox MAKE.EXE with the fake emulator (fake_emulator), on every host:
# the emulator's start and environment, the output passed on, the recorded
# ERRORLEVEL, the time limit, an emulator that records nothing, and the
# emulator the MAKE.EXEs of one run share (the cases shared-*).
# dosbox_fake.sh CASE runs the function case_CASE (each - written _), the
# test dosbox.fake.CASE.
# HOST_RUN, when set, is the command that runs a program of the build
# (Wine for the Windows build); the console's lines then end in CR LF.
set -u
here=$(cd "$(dirname "$0")" && pwd)
source "$here/lib.sh"
: "${DOSBOX_MAKE:?}" "${FAKE_EMULATOR:?}"
tmp=$(mktemp -d "${TMPDIR:-/tmp}/prjgen-dosbox-fake.XXXXXX")
trap 'rm -rf "$tmp"' EXIT
mkdir "$tmp/work" "$tmp/temp"
cp "$DOSBOX_MAKE" "$tmp/MAKE.EXE"
cp "$FAKE_EMULATOR" "$tmp/work/"
emulator=./$(basename "$FAKE_EMULATOR")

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
# Runs one run of MAKE.EXEs, `MAKE.EXE LEVEL -fMAKEFILE.MAK` for each level
# given ("pause" waits 4 s instead), under $make_command and the
# configuration lines of $config: on POSIX a bash of its
# own, on Windows a batch file run by cmd. Each exit status is appended to
# $tmp/statuses, the output to $tmp/out and the error stream to $tmp/err;
# the fake emulator appends its process id to $tmp/pids.
config=()
make_command=LEVEL
as_one_run() {  # LEVEL...
    { echo "emulator = $emulator"; echo "make = $make_command"; printf '%s\n' "${config[@]}"; } > "$tmp/work/DOSBOX.CFG"
    : > "$tmp/statuses"
    : > "$tmp/out"
    : > "$tmp/err"
    : > "$tmp/pids"
    if [ -n "${HOST_RUN:-}" ]; then
        local make n
        make="Z:${tmp//\//\\}\\MAKE.EXE"
        {
            printf '@ECHO OFF\r\n'
            for n in "$@"; do
                if [ "$n" = pause ]; then
                    printf '%s -sleep 4\r\n' "$(basename "$FAKE_EMULATOR")"
                    continue
                fi
                printf '%s %s -fMAKEFILE.MAK >> ..\\out 2>> ..\\err < NUL\r\n' "$make" "$n"
                printf '>> ..\\statuses ECHO %%ERRORLEVEL%%\r\n'
            done
        } > "$tmp/work/RUN.BAT"
        (cd "$tmp/work" && FAKE_EMULATOR_PIDS="Z:${tmp//\//\\}\\pids" FAKE_EMULATOR_FOLDERS="Z:${tmp//\//\\}\\folders" \
            $HOST_RUN cmd /c RUN.BAT) < /dev/null
        rm "$tmp/work/RUN.BAT"
        local f
        for f in out err statuses; do tr -d '\r' < "$tmp/$f" > "$tmp/$f.lf" && mv "$tmp/$f.lf" "$tmp/$f"; done
    else
        (cd "$tmp/work" && exec env -i PATH=/USR/BIN:/BIN TMPDIR="${tmp^^}/TEMP" FAKE_EMULATOR_PIDS="$tmp/pids" \
            FAKE_EMULATOR_FOLDERS="$tmp/folders" \
            MAKE_EXE="$tmp/MAKE.EXE" T="$tmp" LEVELS="$*" /bin/bash -c '
for n in $LEVELS; do
    if [ $n = pause ]; then /bin/sleep 4; continue; fi
    "$MAKE_EXE" $n -fMAKEFILE.MAK >> "$T/out" 2>> "$T/err" < /dev/null; echo $? >> "$T/statuses"; done
true') < /dev/null
    fi
}
# The keepers and emulators of this test still running (their command
# lines name its folder).
processes() { pgrep -if "$(basename "$tmp")" | wc -l; }
# Waits at most two seconds for them to end; on POSIX the private folders
# go with them, unless the keeper was killed (the next run then removes its
# folder): "processes" only.
expect_gone() {  # WHAT [processes]
    local i
    for i in $(seq 20); do
        if [ "$(processes)" = 0 ] && { [ -n "${HOST_RUN:-}" ] || [ -n "${2:-}" ] || [ -z "$(ls -A "$tmp/temp")" ]; }; then
            return
        fi
        sleep 0.1
    done
    fail "$1: after two seconds: $(processes) processes, in the temporary folder: $(ls -A "$tmp/temp")"
}
expect_run() {  # WHAT STATUSES EMULATORS_STARTED
    [ "$(tr '\n' ' ' < "$tmp/statuses")" = "$2" ] || fail "$1: exit statuses $(tr '\n' ' ' < "$tmp/statuses"), expected $2"
    [ ! -s "$tmp/err" ] || fail "$1: error stream: $(cat "$tmp/err")"
    [ "$(wc -l < "$tmp/pids")" = "$3" ] || fail "$1: $(wc -l < "$tmp/pids") emulators started, expected $3"
}
# The keeper's process id: on Windows this program started anew with its
# own first argument, on POSIX the copy of MAKE.EXE that is the emulator's
# parent, or its grandparent where a guard (a copy too) is the parent.
keeper_pid() {
    local emulator_pid parent grandparent
    if [ -n "${HOST_RUN:-}" ]; then
        pgrep -f -- "$(basename "$tmp").*MAKE.EXE --prjgen-dosbox-keeper"
    elif emulator_pid=$(pgrep -f "$tmp/work/.*fake_emulator"); then
        parent=$(ps -o ppid= -p "$emulator_pid" | tr -d ' ')
        grandparent=$(ps -o ppid= -p "$parent" | tr -d ' ')
        if [ "$(ps -o comm= -p "$grandparent")" = MAKE.EXE ]; then echo "$grandparent"; else echo "$parent"; fi
    fi
}
# Starts as_one_run of a DOS MAKE that never ends in the background (its
# process id in run_pid) and waits until its keeper and emulator run.
start_hanging_run() {  # LEVEL...
    local i
    make_command=HANG
    as_one_run "$@" &
    run_pid=$!
    for i in $(seq 100); do
        [ -s "$tmp/pids" ] && [ -n "$(keeper_pid)" ] && break
        sleep 0.1
    done
    sleep 0.5
}
# The host folder where the MAKE.EXEs make their private folders: TMPDIR on
# POSIX, Windows's own temporary folder in the Wine prefix.
temporary_folder() {
    if [ -n "${HOST_RUN:-}" ]; then
        local win
        win=$($HOST_RUN cmd /c 'echo %TEMP%' < /dev/null | tr -d '\r')
        echo "$E2E_WINEPREFIX/drive_${win:0:1}${win:2}" | tr '\\' / | sed 's|/drive_C|/drive_c|'
    else
        echo "$tmp/temp"
    fi
}
fake_make_output() {  # LEVEL...
    local n
    for n in "$@"; do printf 'fake DOS MAKE: LEVEL %s -fMAKEFILE.MAK\nSDL_VIDEODRIVER=dummy\n' "$n"; done
}

expect() {  # STATUS STDOUT STDERR
    [ "$status" = "$1" ] || fail "exit status $status, expected $1"
    [ "$(cat "$tmp/out")" = "$2" ] || { fail "standard output differs"; diff <(echo "$2") "$tmp/out" | head -20; }
    [ "$(cat "$tmp/err")" = "$3" ] || { fail "error stream differs"; diff <(echo "$3") "$tmp/err" | head -20; }
}

case_level() {
    run 'LEVEL 3' -- -s '-DP=5%' -fMAKEFILE.MAK
    expect 3 $'fake DOS MAKE: LEVEL 3 -s -DP=5% -fMAKEFILE.MAK\nSDL_VIDEODRIVER=dummy' ""
    run 'LEVEL 0' -- -fMAKEFILE.MAK
    expect 0 $'fake DOS MAKE: LEVEL 0 -fMAKEFILE.MAK\nSDL_VIDEODRIVER=dummy' ""
}

case_lines() {
    run 'LINES 20000' -- -fMAKEFILE.MAK
    expect 0 "$(for i in $(seq 20000); do echo "line $i"; done)" ""
}

case_no_level() {
    run 'NOLEVEL' -- -fMAKEFILE.MAK
    expect 126 "" "MAKE.EXE (DOSBox): the emulator ended with exit status 0 without recording the ERRORLEVEL of DOS MAKE"
}

case_time_limit() {
    local start=$SECONDS
    run 'HANG' 'time limit = 1' -- -fMAKEFILE.MAK
    expect 124 "" "MAKE.EXE (DOSBox): DOS MAKE did not end within the time limit of 1 second; the emulator was ended"
    [ $((SECONDS - start)) -le 10 ] || fail "took $((SECONDS - start)) s for a limit of 1 s"
    if [ -z "${HOST_RUN:-}" ] && pgrep -f "$tmp/temp" > /dev/null; then fail "the emulator still runs"; fi
}

case_stop_names_written() {
    # The time limit while DOS MAKE writes OBJ\SUB.OBJ, with OLD.TXT
    # opened for writing but left as it was and a file the host writes
    # in the same folder meanwhile: only OBJ\SUB.OBJ is to be checked.
    mkdir "$tmp/work/OBJ"
    echo old > "$tmp/work/OLD.TXT"
    touch -d '2020-01-01' "$tmp/work/OLD.TXT"
    (sleep 0.5; echo host > "$tmp/work/OBJ/HOST.TXT") &
    run 'WRITE OBJ\SUB.OBJ OLD.TXT' 'time limit = 2' -- -fMAKEFILE.MAK
    wait
    expect 124 'writing OBJ\SUB.OBJ' "MAKE.EXE (DOSBox): DOS MAKE did not end within the time limit of 2 seconds; the emulator was ended
MAKE.EXE (DOSBox): DOS MAKE was stopped; check OBJ\SUB.OBJ, which it wrote and a stop may have cut short"
    [ "$(cat "$tmp/work/OBJ/SUB.OBJ")" = half ] || fail "OBJ/SUB.OBJ is not the half the fake DOS MAKE wrote"
}

case_shared_levels() {
    # Each level through one emulator, a good project after a failed one.
    as_one_run 0 1 2 255 0
    expect_run shared-levels "0 1 2 255 0 " 1
    [ "$(cat "$tmp/out")" = "$(fake_make_output 0 1 2 255 0)" ] || {
        fail "shared-levels: standard output differs"
        diff <(fake_make_output 0 1 2 255 0) "$tmp/out" | head -20
    }
    expect_gone shared-levels
}

case_shared_off() {
    config=('share emulator = no')
    as_one_run 3 0
    expect_run shared-off "3 0 " 2
    [ "$(cat "$tmp/out")" = "$(fake_make_output 3 0)" ] || fail "shared-off: standard output differs"
    [ "$(processes)" = 0 ] || fail "shared-off: $(processes) processes left running"
}

case_shared_run_end() {
    # The run ends at once after its one project: the shared emulator
    # and its keeper end with it, well before they would for being idle.
    as_one_run 0
    expect_run shared-run-end "0 " 1
    expect_gone shared-run-end
}

case_shared_keeper_ending() {
    # A job that leaves the emulator unusable ends its keeper, which
    # waits for the emulator to go; the next project's MAKE.EXE, coming
    # meanwhile, gets an emulator of its own instead of a lost job.
    make_command=NOSHELL
    as_one_run 2 0
    [ "$(tr '\n' ' ' < "$tmp/statuses")" = "126 0 " ] ||
        fail "shared-keeper-ending: exit statuses $(tr '\n' ' ' < "$tmp/statuses"), expected 126 0"
    [ "$(cat "$tmp/err")" = "MAKE.EXE (DOSBox): the emulator's shell did not start (DOS error 2)" ] ||
        fail "shared-keeper-ending: error stream: $(cat "$tmp/err")"
    [ "$(wc -l < "$tmp/pids")" = 2 ] || fail "shared-keeper-ending: $(wc -l < "$tmp/pids") emulators started, expected 2"
    expect_gone shared-keeper-ending
}

case_shared_kill_keeper() {
    # The keeper killed while DOS MAKE runs: the emulator dies with it,
    # and the waiting MAKE.EXE fails its project.
    start_hanging_run 0
    local keeper
    keeper=$(keeper_pid)
    [ -n "$keeper" ] && kill -KILL $keeper || fail "shared-kill-keeper: no keeper to kill"
    wait $run_pid
    expect_gone shared-kill-keeper processes
    [ "$(tr '\n' ' ' < "$tmp/statuses")" = "126 " ] || fail "shared-kill-keeper: exit status $(cat "$tmp/statuses")"
    [ "$(cat "$tmp/err")" = "MAKE.EXE (DOSBox): the emulator's keeper ended before DOS MAKE did" ] ||
        fail "shared-kill-keeper: error stream: $(cat "$tmp/err")"
}

case_shared_kill_make() {
    # The MAKE.EXE killed while its DOS MAKE runs: nobody waits for the
    # output, so the keeper ends the emulator and itself, while the run
    # still goes on.
    start_hanging_run 0 pause
    local keeper client
    keeper=$(keeper_pid)
    if [ -n "${HOST_RUN:-}" ]; then
        client=$(pgrep -f "$(basename "$tmp").MAKE.EXE 0 -fMAKEFILE.MAK" | grep -vx "${keeper:-none}")
    else
        client=$(pgrep -P "$(pgrep -P $run_pid -x bash || echo $run_pid)" -x MAKE.EXE)
    fi
    [ -n "$client" ] && kill -KILL $client || fail "shared-kill-make: no MAKE.EXE to kill"
    expect_gone shared-kill-make
    kill -0 $run_pid 2> /dev/null || fail "shared-kill-make: the run ended before it was looked at"
    wait $run_pid
}

case_shared_stopped_keeper() {
    # A keeper that stops answering (SIGSTOP) while DOS MAKE runs: the
    # MAKE.EXE waits no longer than the time limit, 5 s and the stop's
    # second, then fails its project.
    # A time limit that outlasts finding the keeper on a busy machine.
    config=('time limit = 3')
    local start=$SECONDS keeper
    start_hanging_run 0
    keeper=$(keeper_pid)
    [ -n "$keeper" ] && kill -STOP $keeper || fail "shared-stopped-keeper: no keeper to stop"
    wait $run_pid
    kill -KILL $keeper 2> /dev/null
    [ $((SECONDS - start)) -le 15 ] || fail "shared-stopped-keeper: took $((SECONDS - start)) s"
    [ "$(tr '\n' ' ' < "$tmp/statuses")" = "126 " ] ||
        fail "shared-stopped-keeper: exit status $(cat "$tmp/statuses")"
    [ "$(cat "$tmp/err")" = "MAKE.EXE (DOSBox): the emulator's keeper gave no answer for 9 seconds" ] ||
        fail "shared-stopped-keeper: error stream: $(cat "$tmp/err")"
    expect_gone shared-stopped-keeper processes
}

case_shared_leftovers() {
    # A job that leaves DOS changed keeps its level and output, and ends
    # its emulator: each project then gets a fresh one.
    make_command=LEAVE
    as_one_run 3 0
    expect_run shared-leftovers "3 0 " 2
    [ "$(cat "$tmp/out")" = "$(fake_make_output 3 0 | sed 's/LEVEL/LEAVE/')" ] ||
        fail "shared-leftovers: standard output differs: $(cat "$tmp/out")"
    expect_gone shared-leftovers
}

case_shared_sweep() {
    # A keeper killed outright leaves its private folder behind; the
    # first MAKE.EXE of the next run removes it, and never the folder of
    # a keeper that lives.
    local temp keeper left
    temp=$(temporary_folder)
    : > "$tmp/folders"
    start_hanging_run 0
    keeper=$(keeper_pid)
    left=$(cat "$tmp/folders")
    [ -n "$keeper" ] && [ -n "$left" ] || fail "shared-sweep: no keeper with a private folder"
    kill -KILL $keeper 2> /dev/null
    wait $run_pid
    expect_gone shared-sweep processes
    [ -d "$temp/$left" ] || fail "shared-sweep: the killed keeper's folder went before the next run"
    sleep 2  # a folder is an ended run's two seconds after it was made, at the soonest
    make_command=LEVEL
    as_one_run 0
    expect_run shared-sweep "0 " 1
    [ ! -e "$temp/$left" ] || fail "shared-sweep: the killed keeper's folder $left is still there"
}

run_named_case "${1:-}"
