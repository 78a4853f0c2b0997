#!/bin/bash
# Runs a Windows program of the windows lane under Wine, in a prefix of the build's
# own (never the user's), quietly, with one wineserver kept alive for the whole run.
#   wine-run.sh --prefix DIR program.exe [args...]
set -euo pipefail

if [ "${1:-}" = "--prefix" ]; then
    export WINEPREFIX="$2"
    shift 2
fi
: "${WINEPREFIX:?wine-run.sh needs --prefix DIR or WINEPREFIX}"
export WINEARCH=win32
export WINEDEBUG=-all
# No Mono or Gecko install prompts (the tests need neither), and no debugger that
# would wait for ever on a crash: a crashing test just fails.
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe,winedbg.exe=d"

if [ -z "${DISPLAY:-}" ]; then
    # Wine then waits about a minute for a desktop before the program starts.
    echo "wine-run.sh: no DISPLAY; run the windows lane through scripts/with-display.sh" >&2
fi

# The first start creates the prefix (several seconds); tests that start at once wait.
if [ ! -f "$WINEPREFIX/system.reg" ]; then
    mkdir -p "$(dirname "$WINEPREFIX")"
    (
        flock 9
        if [ ! -f "$WINEPREFIX/system.reg" ]; then
            wineboot -i >/dev/null 2>&1 || true
            wineserver -w
        fi
    ) 9>"$WINEPREFIX.lock"
fi

# A persistent server saves the second or so that each Wine start would spend
# starting one; it goes away by itself a minute after the last program.
wineserver -p60 >/dev/null 2>&1 || true

exec wine "$@"
