# What the CI scripts share (.ci/run, .ci/windows.sh, .ci/fuzz.sh,
# .ci/check_install.sh source it): the timing of their steps and the
# installation of what a fresh machine lacks.

# Milliseconds since the epoch.
now_ms() {
    local us=${EPOCHREALTIME/[.,]/}
    echo $((us / 1000))
}

# The time since START_MS, as "12.34 s".
since() {  # START_MS
    local ms=$(($(now_ms) - $1))
    printf '%d.%02d s' $((ms / 1000)) $((ms % 1000 / 10))
}

# Runs COMMAND as one step of the script: a line names it, another says how
# long it took. Under set -e a failing command ends the script there, its
# output above, and the step is not said to have passed. CI_STEP_PREFIX, when
# set, begins each step's name (the script's own name, say).
step() {  # NAME COMMAND...
    local name=${CI_STEP_PREFIX:-}$1 start
    shift
    start=$(now_ms)
    echo "=== $name"
    "$@"
    echo "=== $name: passed in $(since "$start")"
}

# Installs the Debian packages named that are not installed yet (with sudo
# when not root), quietly.
install_missing() {  # PACKAGE...
    local missing=() p
    for p in "$@"; do
        dpkg -s "$p" > /dev/null 2>&1 || missing+=("$p")
    done
    if [ ${#missing[@]} -eq 0 ]; then
        echo "all present"
        return
    fi
    local sudo=()
    [ "$(id -u)" -eq 0 ] || sudo=(sudo)
    echo "installing ${missing[*]}"
    "${sudo[@]}" apt-get update -qq
    DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq "${missing[@]}" > /dev/null
}
