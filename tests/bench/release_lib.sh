# Shared by the benchmarks of the tool itself (sourced).

# release_tree DEFAULT_RUNS RUNS TARGET... checks RUNS (a whole number above
# 0, or empty for DEFAULT_RUNS) into runs, sets root and build (build-bench/ or
# $PRJGEN_BENCH_BUILD) and builds TARGET... there as a Release tree.
release_tree() {
    runs=${2:-$1}
    case $runs in '' | *[!0-9]* | 0) echo "usage: $0 [RUNS]" >&2; exit 2 ;; esac
    shift 2
    root=$(cd "$(dirname "$0")/../.." && pwd)
    build=${PRJGEN_BENCH_BUILD:-$root/build-bench}
    echo "Building $build (Release) ..."
    cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DPRJGEN_BENCH=ON -DPRJGEN_TESTS=OFF >/dev/null
    cmake --build "$build" -j "$(getconf _NPROCESSORS_ONLN 2>/dev/null || echo 2)" --target "$@" >/dev/null
}

# median FILE: the median of the numbers in FILE, one a line.
median() { sort -g "$1" | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
