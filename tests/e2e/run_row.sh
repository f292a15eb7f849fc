#!/usr/bin/env bash
# Runs one row of the case table (cases.table) against the built tool: writes
# the row out as a case directory in the form run_case.sh reads, and runs it.
# Usage: run_row.sh TABLE NAME
#
# A row starts at "case NAME" and runs to the next "case" line. Each line is a
# field, "key value"; lines starting with "#" and empty lines are comments.
#   about TEXT            what the case shows (printed first)
#   only HOST REASON      the case runs on that host only (posix, win32)
#   args WORD...          the command line, split at spaces (\x20 is a space
#                         inside a word)
#   env NAME=VALUE        an entry added to the default environment (PATH=@BIN@
#                         and SOURCE_DATE_EPOCH=1741338302), or replacing the
#                         entry of that name
#   unset NAME            drops an entry of the default environment
#   stdin                 the standard input (absent: empty)
#   closed STREAM         the tool starts with stdin or stdout closed
#   file NAME             a file of the work directory
#   use NAME [FIXTURE]    a file of the work directory holding fixtures/FIXTURE
#                         (default: fixtures/NAME)
#   dir NAME              an empty directory in the work directory
#   copy FOLDER           the files of the repository's FOLDER, copied into the
#                         work directory
#   make dryrun|recorder [NAME]
#                         the MAKE.EXE at @BIN@/NAME (default MAKE.EXE): the
#                         dry-run one of standins/dryrun, or the recording one
#                         of tests/programs/recorder
#   recorder DIRECTIVE    a line of the recording MAKE.EXE's configuration
#   stdout, stderr        the exact output expected (absent: empty)
#   status N              the exit status expected (absent: 0)
#   expect NAME [FIXTURE] a file the tool must write, byte for byte (FIXTURE:
#                         the one in fixtures/)
#   absent NAME           a file the tool must not write
#   runs N                the recording MAKE.EXE ran N times
#   make-args WORD...     every run of it got exactly these arguments after
#                         argument zero (split as args)
#   win32-command-line TEXT  under Windows it got this command line
#   line FILE TEXT        FILE holds the line TEXT
# A field of text (stdin, file, stdout, stderr, expect) takes its value from
# the lines after it: "|TEXT" is TEXT and a line feed, ":TEXT" is TEXT alone
# (the last line of a text that does not end with one). In every value \r, \t,
# \n and \xNN stand for those bytes and \\ for a backslash, and \{TEXT*N}
# for TEXT written N times (TEXT holds neither * nor }; \{a*5000} is 5000
# a's); no other backslash may appear, and the table holds no control bytes
# of its own.
set -u
table=$1 name=$2
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
fixtures=$here/fixtures
case_dir=$(mktemp -d "${TMPDIR:-/tmp}/prjgen-row.XXXXXX")
trap 'rm -rf "$case_dir"' EXIT
lineno=0
die() { echo "$table:$lineno: $*" >&2; exit 1; }

# Writes the bytes a table value stands for (the line was checked first).
decode() {
    printf '%b' "$1"
}

# Sets `expanded` to the line with each repeat, \{TEXT*N}, written out N
# times (an escaped backslash, \\, starts none).
longest_repeat=1000000
expand_repeats() {
    local rest=$1 out= match before text n run
    while [[ $rest =~ \\\\|\\\{([^*}]+)\*([0-9]+)\} ]]; do
        match=${BASH_REMATCH[0]} text=${BASH_REMATCH[1]} n=${BASH_REMATCH[2]}
        before=${rest%%"$match"*}
        rest=${rest#"$before$match"}
        out+=$before
        if [ "$match" = '\\' ]; then
            out+=$match
            continue
        fi
        [ ${#n} -le 7 ] && [ $((10#$n)) -le $longest_repeat ] || die "a repeat of more than $longest_repeat: $match"
        printf -v run '%*s' $((10#$n)) ''
        out+=${run// /"$text"}
    done
    expanded=$out$rest
}

# Fails unless every backslash of the line starts one of the escapes.
check_escapes() {
    local rest=${1//\\\\/}
    if [[ $rest =~ \\([^rtnx]|x[^0-9a-fA-F]|x.[^0-9a-fA-F]|x.?$|$) ]]; then
        die "unknown escape in: $1"
    fi
}

# Prints a value decoded, quoted for bash.
quoted() {
    local text
    text=$(decode "$1"; echo .)
    printf '%q' "${text%.}"
}

# The words of a value, decoded, one per line.
words() {
    local w
    read -ra w <<< "$1"
    for w in "${w[@]}"; do decode "$w"; echo; done
}

mkdir -p "$case_dir/in" "$case_dir/expect/files"
envs=("PATH=@BIN@" "SOURCE_DATE_EPOCH=1741338302")
make_name=MAKE.EXE make_kind= directives=() checks=() prefix=()
text_file=  # the file the "|" and ":" lines go to
set_env() {  # NAME=VALUE, or NAME alone to drop the entry
    local key=${1%%=*} i
    for i in "${!envs[@]}"; do
        [ "${envs[$i]%%=*}" = "$key" ] && unset 'envs[i]'
    done
    envs=("${envs[@]}")
    [[ $1 == *=* ]] && envs+=("$1")
}
text_field() {  # FILE VALUE: the value on the line, or the text lines after it
    : > "$1"
    if [ -n "$2" ]; then decode "$2" > "$1"; else text_file=$1; fi
}
field() {
    local key=$1 value=$2 first=${2%% *} second=
    [[ $value == *" "* ]] && second=${value#* }
    local log='"$BIN/@MAKE@.log"'  # the MAKE.EXE's name is known at the end
    case $key in
        about) echo "$value" ;;
        only) echo "$second" > "$case_dir/$first-only" ;;
        args) words "$value" > "$case_dir/args" ;;
        env) set_env "$(decode "$value")" ;;
        unset) set_env "$value" ;;
        stdin) text_field "$case_dir/stdin" "$value" ;;
        closed)
            case $value in
                stdin) prefix+=("exec 0<&-") ;;
                stdout) prefix+=("exec 1>&-") ;;
                *) die "closed takes stdin or stdout" ;;
            esac ;;
        file) text_field "$case_dir/in/$(decode "$first")" "$second" ;;
        use) cp "$fixtures/${second:-$first}" "$case_dir/in/$first" || die "no fixture ${second:-$first}" ;;
        dir) mkdir -p "$case_dir/in/$value" ;;
        copy) cp -a "$root/$value/." "$case_dir/in/" || die "no folder $value" ;;
        make) make_kind=$first make_name=${second:-MAKE.EXE} ;;
        recorder) directives+=("$(printf '%q' "$value")") ;;
        stdout|stderr) text_field "$case_dir/expect/$key" "$value" ;;
        status) echo "$value" > "$case_dir/expect/status" ;;
        expect)
            if [ -n "$second" ]; then
                cp "$fixtures/$second" "$case_dir/expect/files/$first" || die "no fixture $second"
            else
                text_field "$case_dir/expect/files/$first" ""
            fi ;;
        absent) checks+=("[ ! -e $(printf '%q' "$value") ] || { echo '$value is there'; exit 1; }") ;;
        runs) checks+=("ran_times $log $value") ;;
        make-args)
            local w args=""
            while IFS= read -r w; do args+=" $(printf '%q' "$w")"; done < <(words "$value")
            checks+=("got_args $log$args") ;;
        win32-command-line) checks+=("got_command_line $log $(quoted "$value")") ;;
        line) checks+=("has_line $(quoted "$first") $(quoted "$second")") ;;
        *) die "unknown field: $key" ;;
    esac
}

found=0
while IFS= read -r line || [ -n "$line" ]; do
    lineno=$((lineno + 1))
    if [[ $line == case\ * ]]; then
        [ $found -eq 1 ] && break
        [ "${line#case }" = "$name" ] && found=1
        continue
    fi
    [ $found -eq 1 ] || continue
    [[ $line == *[[:cntrl:]]* ]] && die "a control byte: write it as \\r, \\t or \\xNN"
    expand_repeats "$line"
    line=$expanded
    check_escapes "$line"
    case $line in
        '|'*) [ -n "$text_file" ] || die "a text line outside a text field"
              { decode "${line:1}"; echo; } >> "$text_file" ;;
        :*) [ -n "$text_file" ] || die "a text line outside a text field"
            decode "${line:1}" >> "$text_file"; text_file= ;;
        ''|'#'*) text_file= ;;
        *) text_file=
           key=${line%% *} value=
           [[ $line == *" "* ]] && value=${line#* }
           value=${value#"${value%%[! ]*}"}
           field "$key" "$value" ;;
    esac
done < "$table"
[ $found -eq 1 ] || { echo "$table: no case $name" >&2; exit 1; }

printf '%s\n' "${envs[@]}" > "$case_dir/env"
[ ${#prefix[@]} -gt 0 ] && printf '%s\n' "${prefix[@]}" > "$case_dir/prefix"
case $make_kind in
    dryrun) echo "use_dryrun \"\$BIN/$make_name\"" > "$case_dir/setup" ;;
    recorder) echo "use_recorder \"\$BIN/$make_name\" ${directives[*]}" > "$case_dir/setup" ;;
    '') ;;
    *) die "make takes dryrun or recorder" ;;
esac
[ ${#checks[@]} -gt 0 ] && printf '%s\n' "${checks[@]//@MAKE@/$make_name}" > "$case_dir/check"
bash "$here/run_case.sh" "$case_dir"
