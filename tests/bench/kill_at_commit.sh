#!/usr/bin/env bash
# SIGKILL at KILLS moments (default 200) spread over the last tenth of a run
# of a 400,000-module project over a good old pair, where the outputs are
# put in place. After each kill one more run in that folder, of a project
# whose conversion fails (a name over 79 characters: it opens its outputs,
# so it sweeps what the killed run left, and writes nothing), and then the
# pair must be whole, the old one or the new one, never one of each, with
# no temporary file left. Prints how many kills left each pair (and how
# many left a mixed pair that the next run put back); exits 1 on a mixed
# pair or a leftover.
#
#   tests/bench/kill_at_commit.sh [BUILD_DIR] [KILLS]
#
# BUILD_DIR (default build) holds a built prjgen and the benchmark helpers
# are not needed. Takes about a second a kill.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
kills=${2:-200}
prjgen=$build/prjgen
work=$(mktemp -d "${TMPDIR:-/tmp}/prjgen-kill.XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work"

modules=400000
awk -v n=$modules 'BEGIN { for (i = 1; i <= n; i++) printf "old%d (old%d.h, common.h)\r\n", i, i }' > OLD.PRJ
awk -v n=$modules 'BEGIN { for (i = 1; i <= n; i++) printf "module%d (module%d.h, common.h)\r\n", i, i }' > BIG.PRJ
printf 'main (%s.h)\r\n' "$(printf 'w%.0s' $(seq 90))" > LONG.PRJ
run() { env -i SOURCE_DATE_EPOCH=0 PATH=/nonexistent "$prjgen" "$@" > /dev/null 2>&1 || true; }
run BIG
mkdir new old
mv MAKEFILE.MAK makefile.rsp new/
run OLD
mv MAKEFILE.MAK makefile.rsp old/

# How long a run takes here (the median of three), in microseconds.
for i in 1 2 3; do
    cp old/MAKEFILE.MAK old/makefile.rsp .
    start=$(date +%s%N)
    run BIG
    echo $((($(date +%s%N) - start) / 1000))
done | sort -n | sed -n 2p > took
took=$(cat took)
echo "a run takes $((took / 1000)) ms; $kills kills over its last tenth"

# Which pair stands: old, new or mixed.
pair() {
    local mk=mixed rsp= p
    for p in old new; do
        cmp -s MAKEFILE.MAK $p/MAKEFILE.MAK && mk=$p
        cmp -s makefile.rsp $p/makefile.rsp && rsp=$p
    done
    [ "$mk" = "$rsp" ] && echo $mk || echo mixed
}

declare -A left=([old]=0 [new]=0 [mixed]=0)
leftovers=0 mended=0
for ((k = 0; k < kills; k++)); do
    cp old/MAKEFILE.MAK old/makefile.rsp .
    at=$((took * 9 / 10 + took * k / (10 * kills)))
    env -i SOURCE_DATE_EPOCH=0 PATH=/nonexistent "$prjgen" BIG > /dev/null 2>&1 &
    pid=$!
    sleep "$(printf '%d.%06d' $((at / 1000000)) $((at % 1000000)))"
    kill -KILL $pid 2> /dev/null || true
    wait $pid 2> /dev/null || true
    [ "$(pair)" = mixed ] && mended=$((mended + 1))
    run LONG
    state=$(pair)
    left[$state]=$((left[$state] + 1))
    if ls -A | grep -q '^\.prjgen-'; then
        leftovers=$((leftovers + 1))
        rm -f .prjgen-*
    fi
done
echo "old pair whole: ${left[old]}; new pair whole: ${left[new]}; mixed: ${left[mixed]}; runs that left files: $leftovers"
echo "kills that left a mixed pair for the next run to put back: $mended"
[ ${left[mixed]} -eq 0 ] && [ $leftovers -eq 0 ]
