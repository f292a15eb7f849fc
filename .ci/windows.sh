#!/usr/bin/env bash
# The Windows build: cross-compiles the tool, its stand-ins and its tests for
# 64-bit Windows with MinGW-w64, makes the zip with the user's manual's command, runs
# every test under Wine and checks the zip's layout. Installs the cross
# compiler, Wine, the GoogleTest sources, groff and unzip first where they are
# missing. Each step prints how long it took.
#
# Usage: .ci/windows.sh [BUILD_DIR]     (default: build-win at the repository root)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-win}
jobs=$(nproc 2>/dev/null || echo 2)
wine=/usr/lib/wine/wine64

source .ci/lib.sh
CI_STEP_PREFIX="windows: "
started=$(now_ms)

# The cross compiler, Wine, the GoogleTest sources, groff (the zip's manual
# page as text) and unzip.
packages=(g++-mingw-w64-x86-64-posix wine64 googletest groff-base unzip)

# CI's own settings first (warnings are errors, the tests must build), then the
# user's manual's command for the zip as it stands (with the default build-win).
configure() {
    cmake -S . -B "$build" -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake -DPRJGEN_WERROR=ON -DPRJGEN_TESTS=ON
}
zip_command="cmake -S . -B $build -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake && cmake --build $build -j 8 && cpack --config $build/CPackConfig.cmake -B $build/packages"
build_and_zip() {
    if [ "$build" = build-win ] && ! grep -Fxq "    $zip_command" doc/manual.md; then
        echo "doc/manual.md lacks the command: $zip_command"
        return 1
    fi
    rm -f "$build"/packages/prjgen-*.zip
    eval "$zip_command"
}
# Wine, not the tool, now and then fails to start a process right after its
# prefix is made; a case that fails is run again, up to twice, for that.
# The tests mostly wait on the programs they start: two to a CPU.
run_tests() { ctest --test-dir "$build" --output-on-failure -j $((2 * jobs)) --no-tests=error --repeat until-pass:3; }

# The Wine server and its services outlive the tests by a while; they are
# not left running.
stop_wine() {
    if [ -d "$build/wineprefix" ] && [ -x "$(dirname "$wine")/wineserver" ]; then
        WINEPREFIX=$(cd "$build" && pwd)/wineprefix "$(dirname "$wine")/wineserver" -k 2> /dev/null || true
    fi
}
trap stop_wine EXIT

# The zip as a Windows user unpacks it: listed, each expected entry there and
# nothing else, the texts with CR LF only, and its prjgen.exe run under Wine
# on the example project with the zip's dry-run MAKE.EXE.
check_zip() {
    local zip tmp f
    zip=$(ls "$build"/packages/prjgen-*.zip)
    unzip -l "$zip"
    local expected=(prjgen.exe README.txt LICENSE.txt manual.txt prjgen.txt dryrun/MAKE.EXE)
    local texts=(README.txt LICENSE.txt manual.txt prjgen.txt)
    for f in example/*; do
        [ "$f" = example/README.md ] && continue
        expected+=("examples/calc/${f#example/}")
        texts+=("examples/calc/${f#example/}")
    done
    if [ -f "$build/standins/dosbox/MAKE.EXE" ]; then
        expected+=(dosbox/MAKE.EXE examples/DOSBOX.CFG)
        texts+=(examples/DOSBOX.CFG)
    fi
    local entries
    entries=$(zipinfo -1 "$zip" | grep -v '/$')
    for f in "${expected[@]}"; do
        grep -Fxq "$f" <<< "$entries" || { echo "the zip lacks $f"; return 1; }
        echo "ok: $f"
    done
    local extra
    extra=$(grep -Fxv -f <(printf '%s\n' "${expected[@]}") <<< "$entries" || true)
    [ -z "$extra" ] || { echo "the zip holds more than expected: $extra"; return 1; }
    echo "ok: nothing else"
    for f in "${texts[@]}"; do
        local lines crlf
        lines=$(unzip -p "$zip" "$f" | wc -l)
        crlf=$(unzip -p "$zip" "$f" | grep -c $'\r$' || true)
        [ "$lines" -gt 0 ] && [ "$lines" -eq "$crlf" ] || { echo "$f: $crlf of $lines lines end with CR LF"; return 1; }
    done
    echo "ok: ${texts[*]} end every line with CR LF"
    # The texts a Windows user reads first: README.txt is written for them,
    # and the sample configuration names a Windows folder.
    local text
    text=$(unzip -p "$zip" README.txt)
    [[ ${text%%$'\n'*} == $'PRJGEN for Windows\r' ]] || { echo "README.txt is not the text for Windows users"; return 1; }
    if [[ " ${texts[*]} " == *" examples/DOSBOX.CFG "* ]]; then
        text=$(unzip -p "$zip" examples/DOSBOX.CFG)
        grep -Fxq $'drive C = C:\\DOS\r' <<< "$text" || { echo "examples/DOSBOX.CFG names no Windows folder for drive C"; return 1; }
        [[ $text != */home/* ]] || { echo "examples/DOSBOX.CFG names a Linux folder"; return 1; }
    fi
    echo "ok: README.txt for Windows users, examples/DOSBOX.CFG with a Windows folder"

    # Unpacked where README.txt says, C:\prjgen of the Wine prefix, the
    # zip's example is made from README.txt's lines as they stand, the PATH
    # line first, in cmd; and --help names the manual the zip holds.
    local path_line='set PATH=C:\prjgen;C:\prjgen\dryrun;%PATH%'
    local example_line='cd /d C:\prjgen\examples\calc && prjgen calc'
    text=$(unzip -p "$zip" README.txt | tr -d '\r' | sed 's/^ *//')
    for f in "$path_line" "$example_line"; do
        grep -Fxq "$f" <<< "$text" || { echo "README.txt lacks the line: $f"; return 1; }
    done
    local prefix unpacked out
    prefix=$(cd "$build" && pwd)/wineprefix
    sh cmake/wine-run.sh "$prefix" "$wine" cmd /c exit > /dev/null 2>&1 || true  # makes the prefix
    unpacked=$prefix/drive_c/prjgen
    rm -rf "$unpacked"
    unzip -q "$zip" -d "$unpacked"
    tmp=$(mktemp -d)
    printf '@echo off\r\n%s\r\n%s\r\n' "$path_line" "$example_line" > "$tmp/try.bat"
    out=$(env -i HOME="${HOME:-/root}" PATH=/usr/bin:/bin sh cmake/wine-run.sh "$prefix" "$wine" \
        cmd /c "Z:${tmp//\//\\}\\try.bat" 2>&1 | tr -d '\r')
    printf '%s\n' "$out"
    grep -Fxq 'PRJGEN completed 1 of 1 project file.' <<< "$out" &&
        grep -q '^MAKE.EXE stand-in: nothing is run' <<< "$out" &&
        [ -f "$unpacked/examples/calc/MAKEFILE.MAK" ] || {
        echo "README.txt's lines did not make the zip's example with its dry-run MAKE.EXE"
        return 1
    }
    echo "ok: README.txt's lines make the zip's example with its dryrun\\MAKE.EXE under Wine"
    out=$(env -i HOME="${HOME:-/root}" PATH=/usr/bin:/bin sh cmake/wine-run.sh "$prefix" "$wine" \
        "$unpacked/prjgen.exe" --help 2>&1 | tr -d '\r')
    [[ $out == *'The manual: manual.txt beside prjgen.exe' ]] && [ -f "$unpacked/manual.txt" ] || {
        printf '%s\n' "$out"
        echo "prjgen.exe --help does not name the zip's manual.txt"
        return 1
    }
    echo "ok: prjgen.exe --help names manual.txt, which the zip holds"
    rm -rf "$tmp" "$unpacked"
}

step "install packages" install_missing "${packages[@]}"
step "configure" configure
step "build and zip (the user's manual's command)" build_and_zip
step "tests under Wine" run_tests
step "zip package" check_zip
echo "=== windows: passed in $(since "$started")"
