# The Windows side of run_case.sh, sourced by it when E2E_HOST=win32: the
# tool and the programs of the build are Windows programs run under Wine.
#   E2E_EMULATOR   the command that runs a Windows program (wine-run.sh ...)
#   E2E_WINEPREFIX the Wine prefix it uses (drive letters live there)
#   E2E_LAUNCHER   win32_launch.exe, which starts the tool with exactly the
#                  case's environment, as env -i does on POSIX
: "${E2E_EMULATOR:?}" "${E2E_WINEPREFIX:?}" "${E2E_LAUNCHER:?}"

# The name Windows programs know a host path by: Wine's drive Z: is the
# host's root.
windows_path() {
    local p=${1//\//\\}
    printf 'Z:%s' "$p"
}

TOOL_WORK=$(windows_path "$WORK")
TOOL_BIN=$(windows_path "$BIN")

# Gives the tool the environment envs and the arguments args, through files
# of NUL-terminated entries (no quoting or code page stands in the way).
# Wine itself runs with a minimal environment of its own.
start_tool() {
    printf '%s\0' "${envs[@]}" > "$tmp/env.win32"
    printf '%s\0' "${args[@]}" > "$tmp/args.win32"
    [ ${#envs[@]} -eq 0 ] && : > "$tmp/env.win32"
    [ ${#args[@]} -eq 0 ] && : > "$tmp/args.win32"
    exec env -i HOME="${HOME:-/root}" PATH=/usr/bin:/bin $E2E_EMULATOR "$E2E_LAUNCHER" \
        "$(windows_path "$tmp/env.win32")" "$(windows_path "$tmp/args.win32")" "$(windows_path "$PRJGEN")"
}

# The console text the tool writes here for an expected text written with
# line feeds: each line ends with a carriage return and a line feed.
console_text() {
    sed -z 's/\n/\r\n/g' "$1" > "$2"
}

# For setup scripts: maps drive LETTER of the Wine prefix to the host
# directory DIR (the prefix is made first if no program has run in it yet).
map_drive() {
    [ -f "$E2E_WINEPREFIX/system.reg" ] || $E2E_EMULATOR "$E2E_LAUNCHER" > /dev/null 2>&1
    ln -sfn "$2" "$E2E_WINEPREFIX/dosdevices/${1,,}:"
}
