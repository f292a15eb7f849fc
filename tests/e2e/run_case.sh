#!/usr/bin/env bash
# Runs one end-to-end case against the built tool.
#
# A case is a directory:
#   args           the command line, one argument per line (absent: no arguments)
#   env            the whole environment, one entry per line (absent: PATH=@BIN@
#                  and a fixed SOURCE_DATE_EPOCH); @WORK@ and @BIN@ name the work
#                  directory and an extra directory meant for the PATH
#   stdin          the standard input (absent: empty)
#   in/            files copied into the work directory first
#   fixtures       shared files copied into the work directory: one a line,
#                  "NAME [FIXTURE]", from fixtures/FIXTURE (default fixtures/NAME)
#   setup          bash run in the work directory before the tool; exit 77 skips
#   prefix         bash sourced just before the tool starts (ulimit, LAUNCH=...)
#   expect/stdout, expect/stderr   the exact output (absent: empty)
#   expect/status  the exit status (absent: 0)
#   expect/files/  files that must be in the work directory, byte for byte
#   expected       bash that writes the expected stdout and stderr into the
#                  directory $1 instead, from the pattern the case's files follow
#   check          bash run in the work directory after the tool; non-zero fails
#   posix-only, win32-only   the case runs on that host only; the file says why
#   needs          what the case needs besides the build: "dosbox" (DOSBox and
#                  the DOS test programs) or "dos-programs" (those alone); the
#                  case is skipped, saying why, where it is missing
# In the expected outputs (expect/ and what `expected` writes) @VERSION@
# stands for the version of the build (PRJGEN_VERSION), as the banner and
# the makefile's header print it, and @MANUAL@ for where --help sends the
# reader on this host: the manual page, or the Windows zip's manual.txt.
# The setup and check scripts see WORK, BIN, PRJGEN, DRYRUN_MAKE, RECORDER,
# DOSBOX_MAKE and DOS_PROGRAMS, TOOL_WORK and TOOL_BIN (WORK and BIN as the
# tool names them: @WORK@ and @BIN@), and the helpers of lib.sh.
# With E2E_HOST=win32 the tool is a Windows program run under Wine (win32.sh):
# the console texts expected end their lines with CR LF there.
set -u
case_dir=$(cd "$1" && pwd)
host=posix
[ "${E2E_HOST:-}" = win32 ] && host=win32
for only in posix win32; do
    if [ -f "$case_dir/$only-only" ] && [ $host != $only ]; then
        echo "skipped: $only only: $(cat "$case_dir/$only-only")"
        exit 77
    fi
done
here=$(cd "$(dirname "$0")" && pwd)
export E2E_LIB=$here/lib.sh
needs=
[ -f "$case_dir/needs" ] && needs=$(cat "$case_dir/needs")
if [ -n "$needs" ]; then
    [ $host = win32 ] && { echo "skipped: needs $needs, which runs on the build host only, not under Wine"; exit 77; }
    source "$E2E_LIB"
    case $needs in
        dosbox) need_dosbox ;;
        dos-programs) need_dos_programs ;;
        *) echo "$case_dir/needs: dosbox or dos-programs, not $needs"; exit 1 ;;
    esac
fi
: "${PRJGEN:?}" "${PRJGEN_VERSION:?}" "${DRYRUN_MAKE:?}" "${RECORDER:?}"
tmp=$(mktemp -d "${TMPDIR:-/tmp}/prjgen-e2e.XXXXXX")
chmod 755 "$tmp"
trap 'chmod -R u+rwX "$tmp" 2>/dev/null; rm -rf "$tmp"' EXIT
WORK=$tmp/work BIN=$tmp/bin
mkdir -p "$WORK" "$BIN"
chmod 777 "$WORK" "$BIN"
TOOL_WORK=$WORK TOOL_BIN=$BIN
[ $host = win32 ] && source "$here/win32.sh"
export WORK BIN PRJGEN DRYRUN_MAKE RECORDER TOOL_WORK TOOL_BIN
export DOSBOX_MAKE=${DOSBOX_MAKE:-} DOS_PROGRAMS=${DOS_PROGRAMS:-}

[ -d "$case_dir/in" ] && cp -a "$case_dir/in/." "$WORK/"
if [ -f "$case_dir/fixtures" ]; then
    while read -r name fixture; do
        cp "$here/fixtures/${fixture:-$name}" "$WORK/$name" || exit 1
    done < "$case_dir/fixtures"
fi
if [ -f "$case_dir/setup" ]; then
    (cd "$WORK" && source "$E2E_LIB" && source "$case_dir/setup")
    rc=$?
    [ $rc -eq 77 ] && { echo "skipped: setup says so"; exit 77; }
    [ $rc -ne 0 ] && { echo "setup failed ($rc)"; exit 1; }
fi

args=()
[ -f "$case_dir/args" ] && mapfile -t args < "$case_dir/args"
envs=()
if [ -f "$case_dir/env" ]; then
    mapfile -t envs < "$case_dir/env"
else
    envs=("PATH=@BIN@" "SOURCE_DATE_EPOCH=1741338302")
fi
for i in "${!envs[@]}"; do
    e=${envs[$i]//@WORK@/$TOOL_WORK}
    envs[$i]=${e//@BIN@/$TOOL_BIN}
done
stdin=/dev/null
[ -f "$case_dir/stdin" ] && stdin=$case_dir/stdin

touch "$tmp/started"
sleep 0.01  # so that a file the tool writes is newer than the mark
(
    cd "$WORK" || exit 99
    LAUNCH=
    [ -f "$case_dir/prefix" ] && { source "$E2E_LIB"; source "$case_dir/prefix"; }
    [ $host = win32 ] && start_tool
    exec env -i "${envs[@]}" $LAUNCH "$PRJGEN" "${args[@]}"
) < "$stdin" > "$tmp/stdout" 2> "$tmp/stderr"
status=$?

failed=0
fail() { echo "FAIL: $*"; failed=1; }
compare() {  # expected-file actual-file what
    if [ -f "$1" ]; then
        cmp -s "$1" "$2" || { fail "$3 differs"; diff <(cat -A "$1") <(cat -A "$2") | head -40; }
    elif [ -s "$2" ]; then
        fail "$3 should be empty"; cat -A "$2" | head -20
    fi
}
# The expected outputs, with the build's version filled in.
expect_dir=$tmp/expect
mkdir "$expect_dir"
[ -d "$case_dir/expect" ] && cp -a "$case_dir/expect/." "$expect_dir/"
if [ -f "$case_dir/expected" ]; then
    bash -e "$case_dir/expected" "$expect_dir" || fail "the expected output could not be made"
fi
version=$(printf '%s' "$PRJGEN_VERSION" | sed 's|[\\|&]|\\&|g')
grep -rlZF @VERSION@ "$expect_dir" | xargs -0r sed -i "s|@VERSION@|$version|g"
manual='man prjgen'
[ $host = win32 ] && manual='manual.txt beside prjgen.exe'
grep -rlZF @MANUAL@ "$expect_dir" | xargs -0r sed -i "s|@MANUAL@|$manual|g"
expected() {  # the file holding the console text expected on this host
    if [ $host = win32 ] && [ -f "$expect_dir/$1" ]; then
        console_text "$expect_dir/$1" "$tmp/expected.$1"
        echo "$tmp/expected.$1"
    else
        echo "$expect_dir/$1"
    fi
}
compare "$(expected stdout)" "$tmp/stdout" "standard output"
compare "$(expected stderr)" "$tmp/stderr" "error stream"
want=0
[ -f "$expect_dir/status" ] && want=$(cat "$expect_dir/status")
[ "$status" -eq "$want" ] || fail "exit status $status, expected $want"
if [ -d "$expect_dir/files" ]; then
    while IFS= read -r -d '' f; do
        rel=${f#"$expect_dir/files/"}
        if [ ! -f "$WORK/$rel" ]; then
            fail "$rel was not written"
        else
            compare "$f" "$WORK/$rel" "$rel"
        fi
    done < <(find "$expect_dir/files" -type f -print0)
fi
# Every makefile the tool writes must be one the dry-run MAKE.EXE reads (the
# files it names need not be there).
if [ $host = posix ] && [ -s "$WORK/MAKEFILE.MAK" ] && [ "$WORK/MAKEFILE.MAK" -nt "$tmp/started" ]; then
    (cd "$WORK" && "$DRYRUN_MAKE" --syntax-only -fMAKEFILE.MAK > /dev/null 2> "$tmp/dryrun.err") ||
        { fail "the dry-run MAKE.EXE rejects MAKEFILE.MAK"; cat "$tmp/dryrun.err"; }
fi
if [ -f "$case_dir/check" ]; then
    # A shell of its own with -e, so that every command of the check counts.
    bash -e -c 'cd "$WORK"; source "$E2E_LIB"; source "$1"' check "$case_dir/check" || fail "check failed"
fi
[ $failed -eq 0 ] && echo "ok"
exit $failed
