#!/usr/bin/env bash
# Checks what a user gets: installs the tool and each stand-in MAKE.EXE into
# temporary prefixes, runs the installed program on the example project with
# the installed dry-run MAKE.EXE, renders the manual page, builds, inspects
# and unpacks the Debian package, and has lintian check it.
#
# Usage: .ci/check_install.sh [BUILD_DIR]     (default: build at the repository root)
# The build directory must have been configured and built.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${1:-$root/build}
[[ -d $build ]] || { echo "FAIL: no build directory $build" >&2; exit 1; }
build=$(cd "$build" && pwd)

tmp=$(mktemp -d "${TMPDIR:-/tmp}/check_install.XXXXXX")
trap 'rm -rf "$tmp"' EXIT

source "$root/.ci/lib.sh"
CI_STEP_PREFIX="install: "
started=$(now_ms)

fail() {
    echo "FAIL: $*" >&2
    exit 1
}
ok() { echo "  ok: $*"; }
# A program is installed stripped: no symbol table, no debugging sections.
check_stripped() {
    local sections
    sections=$(readelf -S -W "$1") || fail "readelf cannot read $1"
    ! grep -Eq '\.(symtab|debug_[a-z]+) ' <<<"$sections" || fail "$2 is installed with symbols or debugging sections"
    ok "$2 is stripped"
}
# Shows a log and fails.
fail_with_log() {
    local log=$1
    shift
    sed 's/^/    | /' "$log" >&2
    fail "$@"
}

# A fixed instant (2024-03-07 09:05:02 UTC), so the makefile header is known.
epoch=1709802302
epoch_line='Created on 03-07-2024 at 09:05:02'
# The version the build was configured with; the program, its manual page
# and the package must all show it.
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
[[ -n $version ]] || fail "no CMAKE_PROJECT_VERSION in $build/CMakeCache.txt"
manual=$build/package/prjgen.1
[[ -f $manual ]] || fail "no manual page $manual in the build"
usage=$'Usage:\n\tC:\\TC\\PROJECT>PRJGEN options project[.ext]\n\nRefer to Turbo C User\'s Guide for option details.'

# The stand-ins built here, each a MAKE.EXE in a folder of its own; the
# DOSBox one only where its target exists.
standins=(dryrun)
[[ -x $build/standins/dosbox/MAKE.EXE ]] && standins+=(dosbox)

install_default() {
    prefix=$tmp/prefix
    cmake --install "$build" --prefix "$prefix" >"$tmp/install.log" 2>&1 ||
        fail_with_log "$tmp/install.log" "cmake --install failed"
    [[ -x $prefix/bin/prjgen ]] || fail "bin/prjgen is missing or not executable"
    ok "bin/prjgen"
    check_stripped "$prefix/bin/prjgen" bin/prjgen
    for f in share/man/man1/prjgen.1.gz share/doc/prjgen/README.md share/doc/prjgen/manual.md share/doc/prjgen/copyright \
        share/doc/prjgen/changelog.gz; do
        [[ -f $prefix/$f ]] || fail "$f is missing"
        ok "$f"
    done
    cmp -s <(gzip -dc "$prefix/share/man/man1/prjgen.1.gz") "$manual" ||
        fail "the installed manual page differs from the build's $manual"
    grep -Fq "\"PRJGEN $version\"" "$manual" || fail "the manual page's title line does not show version $version"
    ok "share/man/man1/prjgen.1.gz unpacks to doc/prjgen.1 with version $version filled in"
    banner="PRJGEN Version $version -  Written by Holvane"
    [[ $("$prefix/bin/prjgen" --version) == "$banner" ]] || fail "prjgen --version does not print \"$banner\""
    ok "prjgen --version: \"$banner\""
    stray=$(find "$prefix" -iname make.exe)
    [[ -z $stray ]] || fail "a stand-in MAKE.EXE was installed by default: $stray"
    ok "no MAKE.EXE in the default install"
}

install_standin() {  # STANDIN
    local standin=$1
    standin_prefix=$tmp/$standin
    cmake --install "$build" --prefix "$standin_prefix" --component "$standin" >"$tmp/$standin.log" 2>&1 ||
        fail_with_log "$tmp/$standin.log" "cmake --install --component $standin failed"
    exe=libexec/prjgen/$standin/MAKE.EXE
    [[ -x $standin_prefix/$exe ]] || fail "$exe is missing"
    check_stripped "$standin_prefix/$exe" "$exe"
    # The DOSBox one comes with its sample configuration.
    sample=./share/doc/prjgen/examples/DOSBOX.CFG
    [[ $standin == dosbox ]] || sample=./none
    others=$(cd "$standin_prefix" && find . -type f ! -path "./$exe" ! -path "$sample")
    [[ -z $others ]] || fail "the $standin component installs more than its MAKE.EXE: $others"
    ok "$exe"
}

run_installed() {
    [[ -d $root/example ]] || fail "no example/ folder at the repository root"
    shopt -s nullglob
    projects=("$root"/example/*.[Pp][Rr][Jj])
    shopt -u nullglob
    ((${#projects[@]} == 1)) || fail "example/ should hold exactly one project file, found ${#projects[@]}"
    project=$(basename "${projects[0]}")
    project=${project%.*}
    standin_dir=$tmp/dryrun/libexec/prjgen/dryrun

    work=$tmp/work
    mkdir "$work"
    cp -R "$root/example/." "$work/"
    # The project is named in lower case without its extension: the tool adds
    # .PRJ and upper-cases the name itself.
    rc=0
    (cd "$work" && env -i PATH="$standin_dir" SOURCE_DATE_EPOCH=$epoch "$prefix/bin/prjgen" "${project,,}") \
        >"$tmp/run.out" 2>"$tmp/run.err" || rc=$?
    if ((rc != 0)) || [[ -s $tmp/run.err ]] || ! grep -Fxq 'PRJGEN completed 1 of 1 project file.' "$tmp/run.out"; then
        echo "    standard output:" >&2
        sed 's/^/    | /' "$tmp/run.out" >&2
        fail_with_log "$tmp/run.err" "prjgen ${project,,} (exit status $rc): expected status 0, no error output and the summary line"
    fi
    ok "prjgen ${project,,}: exit status 0, \"PRJGEN completed 1 of 1 project file.\", nothing on the error stream"
    grep -Fq "Make/Project: ${project^^}.PRJ"$'\r' "$work/MAKEFILE.MAK" || fail "MAKEFILE.MAK does not name ${project^^}.PRJ"
    grep -Fq "$epoch_line"$'\r' "$work/MAKEFILE.MAK" || fail "MAKEFILE.MAK does not show the SOURCE_DATE_EPOCH instant"
    ok "MAKEFILE.MAK names ${project^^}.PRJ and shows \"$epoch_line\""
    [[ $(tail -c 3 "$work/makefile.rsp" | od -An -tx1 | tr -d ' \n') == 3b0d0a ]] ||
        fail "makefile.rsp does not end with ;CR LF"
    ok "makefile.rsp ends with ;CR LF"
}

check_manual_page() {
    groff -man -ww -z "$manual" 2>"$tmp/groff.err" >/dev/null ||
        fail_with_log "$tmp/groff.err" "groff failed"
    [[ ! -s $tmp/groff.err ]] || fail_with_log "$tmp/groff.err" "groff warns about the manual page"
    ok "no warnings"
}

build_deb() {
    (cd "$tmp" && cpack -G DEB --config "$build/CPackConfig.cmake" -B "$tmp/cpack") >"$tmp/cpack.log" 2>&1 ||
        fail_with_log "$tmp/cpack.log" "cpack -G DEB failed"
    shopt -s nullglob
    debs=("$tmp"/cpack/*.deb)
    shopt -u nullglob
    ((${#debs[@]} == 1)) || fail_with_log "$tmp/cpack.log" "expected one .deb, found ${#debs[@]}"
    deb=${debs[0]}
    ok "$(basename "$deb")"

    field() { dpkg-deb -f "$deb" "$1"; }
    [[ $(field Package) == prjgen ]] || fail "Package is '$(field Package)', not prjgen"
    [[ $(field Version) == "$version" ]] || fail "Version is '$(field Version)', not $version"
    [[ $(field Section) == devel ]] || fail "Section is '$(field Section)', not devel"
    [[ -n $(field Maintainer) ]] || fail "no Maintainer field"
    [[ -n $(field Description) ]] || fail "no Description field"
    [[ $(field Depends) == *libc6* ]] || fail "Depends '$(field Depends)' was not computed from the binary"
    ok "Package prjgen, Version $version, Section devel, Maintainer $(field Maintainer)"
    ok "Depends: $(field Depends)"

    listing=$(dpkg-deb -c "$deb" | awk '{print $6}')
    expected=(./usr/bin/prjgen ./usr/share/man/man1/prjgen.1.gz ./usr/share/doc/prjgen/README.md ./usr/share/doc/prjgen/manual.md
        ./usr/share/doc/prjgen/copyright ./usr/share/doc/prjgen/changelog.gz)
    for standin in "${standins[@]}"; do expected+=("./usr/libexec/prjgen/$standin/MAKE.EXE"); done
    for f in "${expected[@]}"; do
        grep -Fxq "$f" <<<"$listing" || fail "$f is not in the package"
        ok "contains $f"
    done
    stray=$(grep -i 'make\.exe$' <<<"$listing" | grep -Ev '^\./usr/libexec/prjgen/[a-z]+/MAKE\.EXE$' || true)
    [[ -z $stray ]] || fail "a MAKE.EXE outside a folder of its own: $stray"
    ok "each MAKE.EXE in a folder of its own under /usr/libexec/prjgen"

    dpkg-deb -x "$deb" "$tmp/unpacked"
    rc=0
    "$tmp/unpacked/usr/bin/prjgen" >"$tmp/usage.out" 2>&1 || rc=$?
    ((rc == 0)) || fail_with_log "$tmp/usage.out" "the unpacked prjgen exits with $rc"
    [[ $(<"$tmp/usage.out") == "$usage" ]] || fail_with_log "$tmp/usage.out" "the unpacked prjgen does not print the usage text"
    ok "unpacked usr/bin/prjgen without arguments: the usage text, exit status 0"
}

run_lintian() {
    command -v lintian >/dev/null || fail "lintian is not installed (Debian: lintian)"
    # Its output is shown whatever it says (no output: nothing to report). It
    # would rather not run as root and says so; that note is not about the package.
    rc=0
    lintian --fail-on error,warning "$deb" >"$tmp/lintian.out" 2>&1 || rc=$?
    grep -v '^running with root privileges is not recommended!$' "$tmp/lintian.out" | sed 's/^/    | /' || true
    ((rc == 0)) || fail "lintian fails the package (exit status $rc)"
    ok "lintian: no error, no warning"
}

step "cmake --install into a temporary prefix" install_default
for standin in "${standins[@]}"; do
    step "cmake --install --component $standin" install_standin "$standin"
done
step "installed prjgen on the example project, the installed dry-run MAKE.EXE on PATH" run_installed
step "groff -man -ww -z doc/prjgen.1 (as built)" check_manual_page
step "cpack -G DEB" build_deb
step "lintian --fail-on error,warning" run_lintian

echo "=== install: all checks passed in $(since "$started")"
