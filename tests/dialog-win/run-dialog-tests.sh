#!/bin/bash
# Runs the windows-lane dialog test under Wine. Wine's X driver is told to keep this test's
# windows to itself: under a bare Xvfb no window manager answers, and Wine would wait two
# seconds for one at every dialog that closes. Run it under scripts/with-display.sh.
#   run-dialog-tests.sh WINEPREFIX test.exe [gtest args...]
set -euo pipefail

root="$(cd "$(dirname "$0")/../.." && pwd)"
prefix="$1"
program="$2"
shift 2

wine_run=("$root/scripts/wine-run.sh" --prefix "$prefix")
"${wine_run[@]}" reg add \
    "HKCU\\Software\\Wine\\AppDefaults\\$(basename "$program")\\X11 Driver" \
    /v Managed /d N /f >/dev/null
exec "${wine_run[@]}" "$program" "$@"
