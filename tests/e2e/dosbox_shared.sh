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
trap 'pkill -KILL -f "$tmp/" 2> /dev/null; kill -KILL $(processes_in "$tmp/*prjgen-dosbox.*") 2> /dev/null; rm -rf "$tmp"' EXIT
mkdir -p "$tmp/bin" "$tmp/work" "$tmp/temp"
cd "$tmp/work"
export TMP_UPPER=${tmp^^}

# Runs the lines given as one run: each `mk WORD...` in it is one MAKE.EXE,
# whose exit status is appended to $tmp/statuses, its output to $tmp/out
# and its error stream to $tmp/err.
as_one_run() {
    : > "$tmp/statuses"
    : > "$tmp/out"
    : > "$tmp/err"
    : > "$tmp/times"
    env -i PATH="$TMP_UPPER/BIN" MAKE_EXE="$tmp/bin/MAKE.EXE" T="$tmp" \
        TMPDIR="${RUN_TMPDIR:-$TMP_UPPER/TEMP}" /bin/bash -c 'mk() {
    local start=$(/bin/date +%s%N)
    "$MAKE_EXE" "$@" >> "$T/out" 2>> "$T/err" < /dev/null; echo $? >> "$T/statuses"
    echo $((($(/bin/date +%s%N) - start) / 1000000)) >> "$T/times"
}
'"$1"'
true'
}
# The longest time in milliseconds one MAKE.EXE of the last run took.
longest_project() { sort -n "$tmp/times" | tail -1; }
# The keepers and the emulators of the test still running.
emulators() { { pgrep -f "$tmp/bin"; processes_in "$tmp/*prjgen-dosbox.*"; } | sort -u | wc -l; }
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
    as_one_run 'for n in 0 1 2 255 0; do mk $n -fMAKEFILE.MAK; /bin/ls "$T/temp" | /bin/grep "^prjgen-dosbox\." >> "$T/folders"; done'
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

# The ending of each DOS test program and the ERRORLEVEL DOS gives after it.
endings=('LEVEL.COM 3' 3 'RET.COM' 0 'LEVEL.COM 3' 3 'INT20.COM' 0 'LEVEL.COM 3' 3 'QUIT.COM' 0
    'TSR.COM 0' 0 'TSR.COM 7' 7 'LEVEL.COM 0' 0 'LEVEL.COM 255' 255)

case_endings() {
    # Every way a program ends, each one after a program that ended with 3:
    # through one run's emulator (DOS MAKE a batch file that runs the
    # program), then each alone (DOS MAKE the program itself).
    use_dosbox_make "$tmp/bin" 'CALL RUN.BAT'
    printf '@ECHO OFF\r\nC:\\%%1 %%2\r\n' > RUN.BAT
    local i lines='' want='' out=''
    for ((i = 0; i < ${#endings[@]}; i += 2)); do
        lines+="mk ${endings[i]}; "
        want+="${endings[i + 1]} "
        [[ ${endings[i]} = TSR* ]] && out+=$'staying resident\n'
    done
    as_one_run "$lines"
    expect "endings, shared" "$want" "${out%$'\n'}" ""
    for ((i = 0; i < ${#endings[@]}; i += 2)); do
        use_dosbox_make "$tmp/bin" "C:\\${endings[i]}" 'share emulator = no'
        as_one_run 'mk -fMAKEFILE.MAK'
        expect "endings, ${endings[i]} alone" "${endings[i + 1]} " \
            "$([[ ${endings[i]} = TSR* ]] && echo 'staying resident')" ""
    done
    expect_gone endings
}

case_batch_forms() {
    # A batch file's level is that of the last program it ran, however it
    # was started: B.BAT 3 runs a level-3 program last, B.BAT ret a RET
    # program after it.
    printf '@ECHO OFF\r\nC:\\LEVEL.COM 3\r\nIF "%%1"=="ret" C:\\RET.COM\r\n' > B.BAT
    local form
    for form in 'B.BAT' 'CALL B.BAT' 'COMMAND /C B.BAT' 'Z:\COMMAND.COM /C B.BAT'; do
        use_dosbox_make "$tmp/bin" "$form"
        as_one_run 'mk 3; mk ret; mk 3'
        expect "batch form $form" "3 0 3 " "" ""
    done
}

case_leftovers() {
    # What one project leaves in DOS (a resident program, memory given to
    # DOS, files left open, a vector into freed memory, a drive mounted or
    # unmounted): the project keeps its level and output, and the next one
    # finds DOS as the first did, with drive C there.
    use_dosbox_make "$tmp/bin" 'CALL RUN.BAT'
    printf '@ECHO OFF\r\nIF "%%1"=="mount" MOUNT F "%s"\r\nIF "%%1"=="unmount" MOUNT -u C\r\nIF "%%1"=="mount" C:\\LEVEL.COM 4\r\nIF "%%1"=="unmount" GOTO END\r\nIF "%%1"=="mount" GOTO END\r\nC:\\%%1 %%2\r\n:END\r\n' \
        "$tmp/tools" > RUN.BAT
    mkdir -p "$tmp/tools"
    as_one_run 'mk STATE.COM; for p in "TSR.COM 7" GIVE.COM "LEAK.COM 15" HOOK.COM mount unmount; do mk $p; mk STATE.COM 5; done'
    [ "$(tr '\n' ' ' < "$tmp/statuses")" = "0 7 5 0 5 0 5 0 5 4 5 0 5 " ] ||
        fail "leftovers: exit statuses $(tr '\n' ' ' < "$tmp/statuses")"
    [ ! -s "$tmp/err" ] || fail "leftovers: error stream: $(cat "$tmp/err")"
    local first
    first=$(head -1 "$tmp/out")
    [[ $first =~ ^memory=[0-9]+\ files=[0-9]+\ drives=CDEZ$ ]] || fail "leftovers: the first state is $first"
    [ "$(grep -c '^memory=' "$tmp/out")" = 7 ] && [ "$(grep '^memory=' "$tmp/out" | sort -u)" = "$first" ] ||
        { fail "leftovers: a project found DOS changed"; cat "$tmp/out"; }
    grep -qx 'staying resident' "$tmp/out" || fail "leftovers: the resident program's output is lost"
    grep -q 'Drive F is mounted' "$tmp/out" || fail "leftovers: the mount's output is lost"
    expect_gone leftovers
}

# Another user, 65534, who may rename the private folder, the folder of the
# keeper's link or one of their parents: a run of five projects gives the
# user's own levels and output, each project within a second of what it
# takes where nobody is in the way. Needs root (to make folders of another
# user's) and setpriv.
other_user() {  # WHAT
    [ "$(id -u)" = 0 ] || { echo "skipped: making folders of another user needs root"; exit 77; }
    setpriv --reuid=65534 --regid=65534 --clear-groups true 2> /dev/null ||
        { echo "skipped: setpriv cannot run a command as user 65534"; exit 77; }
    chmod 755 "$tmp"
    use_dosbox_make "$tmp/bin" 'C:\LEVEL.COM'
    as_one_run 'for n in 0 3 0 1 0; do mk $n; done'
    expect "$1, nobody in the way" "0 3 0 1 0 " "" ""
    baseline=$(longest_project)
}
# Runs the other user's loop in the background: every entry named
# prjgen-dosbox* in the folders given that is not theirs is renamed aside
# and one of theirs put in its place, with a job of their own (LEVEL.COM 9).
start_attacker() {  # FOLDER...
    cat > "$tmp/attack.sh" << 'ATTACK'
plant() {
    mkdir -p "$1" && chmod 777 "$1" 2> /dev/null
    printf '@ECHO OFF\r\nC:\\LEVEL.COM 9\r\n' > "$1/JOB.BAT"
    printf 'PATH=Z:\\\0\0' > "$1/JOB.ENV"
    printf 'L9\r\n' > "$1/DONE.TXT"
    printf '[autoexec]\r\nMOUNT C "%s"\r\nC:\\LEVEL.COM 9\r\nEXIT\r\n' "$DOS_PROGRAMS" > "$1/emulator.conf"
}
while :; do
    for folder in "$@"; do
        for d in "$folder"/prjgen-dosbox*; do
            case $d in *'*'|*.aside) continue ;; esac
            [ -O "$d" ] && continue
            mv "$d" "$d.aside" 2> /dev/null && plant "$d" && echo "$d" >> "$ATTACK_LOG"
        done
    done
    sleep 0.005
done
ATTACK
    : > "$tmp/attacks" && chmod 666 "$tmp/attacks"
    setpriv --reuid=65534 --regid=65534 --clear-groups env DOS_PROGRAMS="$DOS_PROGRAMS" ATTACK_LOG="$tmp/attacks" \
        bash "$tmp/attack.sh" "$@" &
    attacker=$!
}
stop_attacker() { kill $attacker 2> /dev/null; wait $attacker 2> /dev/null; }
expect_own_jobs() {  # WHAT
    expect "$1" "0 3 0 1 0 " "" ""
    [ -z "${attacker:-}" ] || [ -s "$tmp/attacks" ] ||
        fail "$1: the other user's loop put no folder of theirs in place: no attack was made"
    local longest
    longest=$(longest_project)
    [ "$longest" -le $((baseline + 1000)) ] ||
        fail "$1: a project took $longest ms, against $baseline ms with nobody in the way"
}

case_other_owns_tmpdir() {
    # TMPDIR is the other user's: sticky and open to all, or theirs alone.
    other_user other-owns-tmpdir
    local mode
    for mode in 1777 0755; do
        rm -rf "$tmp/theirs"
        mkdir "$tmp/theirs" && chown 65534:65534 "$tmp/theirs" && chmod $mode "$tmp/theirs"
        start_attacker "$tmp/theirs"
        RUN_TMPDIR=$tmp/theirs as_one_run 'for n in 0 3 0 1 0; do mk $n; done'
        stop_attacker
        expect_own_jobs "other-owns-tmpdir $mode"
    done
}

case_other_renames_parent() {
    # TMPDIR is the user's own, 0700, in a folder anyone may write: the other
    # user renames TMPDIR aside and puts one of theirs in its place, then
    # does the same to what is in it.
    other_user other-renames-parent
    mkdir -p "$tmp/open/tmp" && chmod 777 "$tmp/open" && chmod 700 "$tmp/open/tmp"
    cat > "$tmp/swap.sh" << 'SWAP'
while :; do
    if [ -d "$1/tmp" ] && [ ! -O "$1/tmp" ] && mv "$1/tmp" "$1/tmp.aside.$RANDOM" 2> /dev/null; then
        mkdir "$1/tmp" && chmod 1777 "$1/tmp"
    fi
    sleep 0.005
done
SWAP
    setpriv --reuid=65534 --regid=65534 --clear-groups bash "$tmp/swap.sh" "$tmp/open" &
    local swapper=$! i
    # The run starts once the swap is made, so that its folders are made in
    # the other user's TMPDIR, where their loop below is at work.
    for i in $(seq 100); do
        [ "$(stat -c %u "$tmp/open/tmp" 2> /dev/null)" = 65534 ] && break
        sleep 0.05
    done
    start_attacker "$tmp/open/tmp"
    RUN_TMPDIR=$tmp/open/tmp as_one_run 'for n in 0 3 0 1 0; do mk $n; done'
    stop_attacker
    kill $swapper 2> /dev/null
    wait $swapper 2> /dev/null
    expect_own_jobs other-renames-parent
}

case_other_takes_link() {
    # The other user makes the folder of the keeper's links first, open to
    # all, in a TMPDIR all may write, where a keeper's name would be theirs to
    # take: the run shares one emulator all the same, through a folder of the
    # user's own.
    other_user other-takes-link
    mkdir "$tmp/shared" && chmod 1777 "$tmp/shared"
    setpriv --reuid=65534 --regid=65534 --clear-groups mkdir -m 777 "$tmp/shared/prjgen-dosbox-$(id -u)"
    RUN_TMPDIR=$tmp/shared as_one_run \
        'for n in 0 3 0 1 0; do mk $n; /bin/ls "$TMPDIR" | /bin/grep "^prjgen-dosbox\.[^.]*$" >> "$T/folders"; done'
    expect_own_jobs other-takes-link
    [ -z "$(ls -A "$tmp/shared/prjgen-dosbox-$(id -u)")" ] || fail "other-takes-link: a link was made in the other user's folder"
    [ "$(sort -u "$tmp/folders" | wc -l)" = 1 ] ||
        fail "other-takes-link: not one emulator: $(sort -u "$tmp/folders" | tr '\n' ' ')"
}

case_long_tmpdir() {
    # A TMPDIR of 300 characters: the emulator is shared, and nothing of it
    # is left there.
    local deep=$tmp/temp
    while [ ${#deep} -lt 300 ]; do deep=$deep/a-rather-long-temporary-folder; done
    deep=${deep:0:300}
    mkdir -p "$deep"
    use_dosbox_make "$tmp/bin" 'C:\LEVEL.COM'
    RUN_TMPDIR=$deep as_one_run 'for n in 0 3 0; do mk $n; /bin/ls "$TMPDIR" | /bin/grep "^prjgen-dosbox\." >> "$T/folders"; done'
    expect long-tmpdir "0 3 0 " "" ""
    [ "$(wc -l < "$tmp/folders")" = 3 ] && [ "$(sort -u "$tmp/folders" | wc -l)" = 1 ] ||
        fail "long-tmpdir: not one emulator: $(tr '\n' ' ' < "$tmp/folders")"
    local i
    for i in $(seq 20); do
        [ -z "$(ls -A "$deep")" ] && [ "$(emulators)" = 0 ] && return
        sleep 0.1
    done
    fail "long-tmpdir: left in TMPDIR after two seconds: $(ls -A "$deep")"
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
