# Helpers for the setup and check scripts of the end-to-end cases and for
# the scripts of cases (dosbox_*.sh).

# In a script of cases: says why the case fails, and marks it failed for
# run_named_case.
failed=0
fail() { echo "FAIL: $*"; failed=1; }

# The end of a script of cases: runs the case its first argument names, the
# function case_NAME() of the script with each - of NAME written _, then
# exits with $failed, saying "ok" when it is 0. CMake adds one test for each
# line of the script that begins with case_NAME(), so a case is added by
# writing its function, and nothing else.
run_named_case() {  # NAME
    local name=${1:-}
    if [[ ! $name =~ ^[a-z0-9-]+$ ]] || ! declare -F "case_${name//-/_}" > /dev/null; then
        echo "usage: $(basename "$0") CASE, one of: $(declare -F | sed -n 's/^declare -f case_//p' | tr _ - | tr '\n' ' ')"
        exit 2
    fi
    "case_${name//-/_}"
    [ "$failed" -eq 0 ] && echo "ok"
    exit "$failed"
}

# Puts the recording MAKE.EXE at DIR/NAME (default: $BIN/MAKE.EXE), with the
# directives given as further arguments in its configuration file.
use_recorder() {
    local path=${1:-$BIN/MAKE.EXE}
    shift || true
    cp "$RECORDER" "$path"
    : > "$path.cfg"
    local d
    for d in "$@"; do printf '%s\n' "$d" >> "$path.cfg"; done
}

# Puts the dry-run MAKE.EXE at PATH (default: $BIN/MAKE.EXE).
use_dryrun() {
    cp "$DRYRUN_MAKE" "${1:-$BIN/MAKE.EXE}"
}

# use_dosbox_make DIR MAKE_COMMAND [LINE...]
# Puts the DOSBox MAKE.EXE and a link to the emulator in DIR, and writes
# DOSBOX.CFG in the current directory: drive C on the DOS test programs, the
# DOS MAKE command given, and any further lines as they are.
use_dosbox_make() {
    local dir=$1 make=$2
    shift 2
    cp "${DOSBOX_MAKE:?}" "$dir/MAKE.EXE"
    if command -v dosbox > /dev/null; then ln -sf "$(command -v dosbox)" "$dir/dosbox"; fi
    {
        echo "drive C = $DOS_PROGRAMS"
        echo "make = $make"
        local line
        for line in "$@"; do echo "$line"; done
    } > DOSBOX.CFG
}

# The processes whose current directory matches the glob PATTERN (on Linux,
# from /proc): the emulators, which run in their private folders and name
# none of them on their command lines.
processes_in() {  # PATTERN
    local p cwd
    for p in /proc/[0-9]*; do
        cwd=$(readlink "$p/cwd" 2> /dev/null) || continue
        # shellcheck disable=SC2053
        [[ ${cwd% (deleted)} == $1 ]] && echo "${p#/proc/}"
    done
}

# Exit 77, saying why, when DOSBox or the DOS test programs are missing.
need_dosbox() {
    command -v dosbox > /dev/null || { echo "skipped: dosbox is not installed (apt-get install dosbox)"; exit 77; }
    need_dos_programs
}
need_dos_programs() {
    [ -f "${DOS_PROGRAMS:-}/RECORD.COM" ] ||
        { echo "skipped: no DOS test programs: nasm was not found when the build was configured (apt-get install nasm)"; exit 77; }
}

# Writes a MAKE.EXE that is a script at PATH with the body given (run by
# /bin/sh; tools must be called by absolute path, since the PATH it gets is
# upper-cased).
use_script() {
    local path=$1
    shift
    printf '#!/bin/sh\n%s\n' "$*" > "$path"
    chmod +x "$path"
}

# Runs a command as an unprivileged user when the tool must not read or write
# past file modes: prints the LAUNCH prefix, or fails when that is not possible.
unprivileged_launch() {
    if [ "$(id -u)" -ne 0 ]; then
        echo ""
    elif setpriv --reuid=65534 --regid=65534 --clear-groups true 2>/dev/null; then
        echo "$(command -v setpriv) --reuid=65534 --regid=65534 --clear-groups"
    else
        return 1
    fi
}

# Fails with a message unless the file holds exactly the line given.
has_line() {
    grep -qxF -- "$2" "$1" || { echo "$1 lacks the line: $2"; return 1; }
}

# The env= lines of a recorder log. Under Wine (E2E_HOST=win32) less the
# entries Wine adds to the environment of every program it starts (WINE...,
# SystemDrive, SystemRoot), which are not the tool's doing.
recorded_env() {
    if [ "${E2E_HOST:-}" = win32 ]; then
        grep '^env=' "$1" | grep -Eiv '^env=(WINE[A-Z0-9]*|SYSTEMDRIVE|SYSTEMROOT)='
    else
        grep '^env=' "$1"
    fi
}

# Fails unless the recording MAKE.EXE whose log is LOG ran N times.
ran_times() {
    local n=0
    [ -f "$1" ] && n=$(grep -c '^argv\[0\]=' "$1")
    [ "$n" -eq "$2" ] || { echo "MAKE.EXE ran $n times, not $2"; return 1; }
}

# Fails unless every run the log LOG holds got exactly the arguments given
# after argument zero.
got_args() {
    local log=$1 want="" all="" i=1 a r
    shift
    for a; do want+="argv[$i]=$a"$'\n'; i=$((i + 1)); done
    for ((r = $(grep -c '^argv\[0\]=' "$log"); r > 0; r--)); do all+=$want; done
    [ "$(grep '^argv\[[1-9]' "$log"; echo .)" = "$all." ] ||
        { echo "MAKE.EXE got other arguments:"; grep '^argv' "$log"; return 1; }
}

# Under Windows, fails unless the log LOG holds the command line TEXT; on
# POSIX, where a program gets no command line, unless it holds none.
got_command_line() {
    if [ "${E2E_HOST:-}" = win32 ]; then
        has_line "$1" "command_line=$2"
    else
        ! grep -q '^command_line=' "$1"
    fi
}

# Fails with a message when a temporary file of the tool (.prjgen-...) is
# left in the current directory.
no_temp_files() {
    local left
    left=$(find . -maxdepth 1 -name '.prjgen-*')
    [ -z "$left" ] || { echo "temporary files left: $left"; return 1; }
}

# Runs the tool once more in the current directory, with exactly the
# environment entries given before "--" and the arguments after it (on the
# Windows host as a Windows program under Wine).
run_tool() {
    local envs=()
    while [ $# -gt 0 ] && [ "$1" != -- ]; do
        envs+=("$1")
        shift
    done
    shift
    if [ "${E2E_HOST:-}" = win32 ]; then
        local files
        files=$(mktemp -d "${TMPDIR:-/tmp}/prjgen-run.XXXXXX") || return 1
        printf '%s\0' "${envs[@]}" > "$files/env"
        printf '%s\0' "$@" > "$files/args"
        env -i HOME="${HOME:-/root}" PATH=/usr/bin:/bin $E2E_EMULATOR "$E2E_LAUNCHER" \
            "Z:${files//\//\\}\\env" "Z:${files//\//\\}\\args" "Z:${PRJGEN//\//\\}"
        local rc=$?
        rm -rf "$files"
        return $rc
    fi
    env -i "${envs[@]}" "$PRJGEN" "$@"
}

# Writes the launcher $BIN/NAME, for a project folder that holds an old pair
# (MAKEFILE.MAK, makefile.rsp): it runs the command it is given and sends it
# SIGNAL as soon as one of the tool's temporary files has text in it, in the
# middle of the writing. On a busy machine the signal can come late: the
# launcher may not look in time, or its signal may land once the new pair
# is in place; a SIGKILL may also land between the two renames, where no
# program can hold it back, leaving the new response file (put in place
# first) beside the old makefile. Such a try shows nothing, so the folder
# is put back as it was and the tool run again, 20 times at most; the last
# try stands. A tool that fails the case every time still fails it.
signal_at_temp_launcher() {  # NAME SIGNAL
    # It runs with the tool's PATH: the commands it needs are named in full.
    local c
    {
        echo '#!/bin/bash'
        echo "sig=$2"
        for c in mktemp rm cp cmp; do echo "$c=$(command -v $c)"; done
        cat <<'END'
old=$($mktemp -d)
trap '$rm -rf "$old"' EXIT
$cp -p MAKEFILE.MAK makefile.rsp "$old/"
shopt -s nullglob dotglob
late() {
    [ -z "$seen" ] && return 0
    $cmp -s makefile.rsp "$old/makefile.rsp" && return 1
    [ $sig = KILL ] || ! $cmp -s MAKEFILE.MAK "$old/MAKEFILE.MAK"
}
for ((try = 1; try <= 20; try++)); do
    "$@" > /dev/null 2>&1 &
    pid=$!
    seen=
    while kill -0 $pid 2> /dev/null && [ $SECONDS -lt 60 ]; do
        for t in .prjgen-*; do
            [ -s "$t" ] || continue
            kill -$sig $pid 2> /dev/null
            seen=1
            break 2
        done
    done
    wait $pid 2> /dev/null
    status=$?
    [ $try -lt 20 ] && late || break
    $cp -p "$old/MAKEFILE.MAK" "$old/makefile.rsp" .
    $rm -f .prjgen-* "${0%/*}/MAKE.EXE.log"
done
[ -n "$seen" ] || { echo "the tool ended before a temporary file with text was seen ($status)"; exit 3; }
exit $status
END
    } > "$BIN/$1"
    chmod +x "$BIN/$1"
}
