#!/bin/bash
# Runs the windows lane's tests under Wine: one wineserver for the whole run, in the
# build's own prefix, ended afterwards so that no Wine process outlives the run.
#   ctest-win.sh BUILD_DIR [ctest args...]
set -euo pipefail

build="$(cd "$1" && pwd)"
shift
export WINEPREFIX="$build/wineprefix"
export WINEARCH=win32 WINEDEBUG=-all

# Create the prefix and start the persistent server once, before tests start side by side.
"$(dirname "$0")/wine-run.sh" --prefix "$WINEPREFIX" cmd /c exit 0 >/dev/null 2>&1 || true
# The desktop process too, for the whole run. Otherwise the first program of each test
# that touches a window starts it, it inherits that program's standard output and error,
# and a test that waits for their end waits about a second more for every program.
"$(dirname "$0")/wine-run.sh" --prefix "$WINEPREFIX" explorer /desktop </dev/null >/dev/null 2>&1 &
status=0
ctest --test-dir "$build" --output-on-failure --timeout 900 "$@" || status=$?
wineserver -k 2>/dev/null || true
wineserver -w 2>/dev/null || true
exit $status
