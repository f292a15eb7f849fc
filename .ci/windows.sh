#!/usr/bin/env bash
# The Windows build: cross-compiles the tool, its stand-ins and its tests for
# 64-bit Windows with MinGW-w64 and runs every test under Wine. Installs the
# cross compiler, Wine and the GoogleTest sources first where they are
# missing. Each step prints how long it took.
#
# Usage: .ci/windows.sh [BUILD_DIR]     (default: build-win at the repository root)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-win}
jobs=$(nproc 2>/dev/null || echo 2)
wine=/usr/lib/wine/wine64
started=$SECONDS

step() {
    local name=$1
    shift
    local start=$SECONDS
    echo "=== windows: $name"
    "$@"
    echo "=== windows: $name: done in $((SECONDS - start)) s"
}

install_missing() {
    local missing=()
    command -v x86_64-w64-mingw32-g++-posix > /dev/null || missing+=(g++-mingw-w64-x86-64-posix)
    [ -x "$wine" ] || missing+=(wine64)
    [ -f /usr/src/googletest/CMakeLists.txt ] || missing+=(googletest)
    if [ ${#missing[@]} -eq 0 ]; then
        echo "already installed"
        return
    fi
    local sudo=()
    [ "$(id -u)" -eq 0 ] || sudo=(sudo)
    echo "installing ${missing[*]}"
    "${sudo[@]}" apt-get update -qq
    DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq "${missing[@]}" > /dev/null
}

configure() { cmake -S . -B "$build" -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake -DPRJGEN_WERROR=ON; }
build() { cmake --build "$build" -j "$jobs"; }
# Wine, not the tool, now and then fails to start a process right after its
# prefix is made; a case that fails is run again, up to twice, for that.
run_tests() { ctest --test-dir "$build" --output-on-failure -j "$jobs" --repeat until-pass:3; }

# The Wine server and its services outlive the tests by a while; they are
# not left running.
stop_wine() {
    if [ -d "$build/wineprefix" ] && [ -x "$(dirname "$wine")/wineserver" ]; then
        WINEPREFIX=$(cd "$build" && pwd)/wineprefix "$(dirname "$wine")/wineserver" -k 2> /dev/null || true
    fi
}
trap stop_wine EXIT

# The zip package: listed, unpacked, and its prjgen.exe run under Wine.
check_zip() {
    local tmp
    tmp=$(mktemp -d)
    cpack -G ZIP --config "$build/CPackConfig.cmake" -B "$tmp" > /dev/null
    local zip
    zip=$(ls "$tmp"/prjgen-*.zip)
    unzip -l "$zip"
    for f in bin/prjgen.exe share/man/man1/prjgen.1 share/doc/prjgen/README.md share/doc/prjgen/LICENSE; do
        unzip -l "$zip" | grep -q "/$f\$" || { echo "the zip lacks $f"; return 1; }
    done
    if unzip -l "$zip" | grep -qi 'MAKE\.EXE'; then echo "the zip holds the stand-in MAKE.EXE"; return 1; fi
    unzip -q "$zip" -d "$tmp/unpacked"
    local usage
    usage=$(sh cmake/wine-run.sh "$(cd "$build" && pwd)/wineprefix" "$wine" "$tmp"/unpacked/*/bin/prjgen.exe | tr -d '\r')
    [ "$(head -n 1 <<< "$usage")" = "Usage:" ] || { echo "the unpacked prjgen.exe did not print its usage"; return 1; }
    echo "ok: $(basename "$zip"): listed, unpacked, prjgen.exe prints its usage under Wine"
    rm -rf "$tmp"
}

step "install packages" install_missing
step "configure" configure
step "build" build
step "tests under Wine" run_tests
step "zip package" check_zip
echo "=== windows: passed in $((SECONDS - started)) s"
