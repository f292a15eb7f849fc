#!/bin/sh
# Runs a Windows program under Wine: wine-run.sh PREFIX WINE PROGRAM [ARGUMENTS...]
# The Wine prefix PREFIX is made on first use; Wine's debugging messages are
# off. Runs at the same time take turns at the lock PREFIX.lock while the
# prefix is made and while Wine's server is started.
set -e
prefix=$1
wine=$2
shift 2
export WINEPREFIX="$prefix" WINEDEBUG=-all
server=$(dirname "$wine")/wineserver
[ -x "$server" ] || server=wineserver
mkdir -p "$(dirname "$prefix")"

# Nothing started here may keep the lock (descriptor 9) open.
(
    flock 9
    if [ ! -f "$prefix/system.reg" ]; then
        # No Mono or Gecko: nothing here needs them, and the prompt to install
        # them would wait for a window nobody sees.
        WINEDLLOVERRIDES="mscoree,mshtml=" "$wine" wineboot --init < /dev/null > /dev/null 2>&1 9>&-
        "$server" -w 9>&-  # the registry is on disk once the server is gone
    fi
    # The server and the service programs Wine starts with it are started
    # here, detached from the program's output, and kept a while after the
    # last program: services that the program started would inherit its
    # output and hold it open until the server goes, and a caller reading it
    # to the end (ctest) would wait for them. With a server running already
    # this does nothing.
    if "$server" -p30 < /dev/null > /dev/null 2>&1 9>&-; then
        "$wine" wineboot < /dev/null > /dev/null 2>&1 9>&- || true
    fi
) 9> "$prefix.lock"
exec "$wine" "$@"
