#!/bin/bash
# Writes tests/fixtures/png-lanes/native/ with build/q32pcx and .../windows/ with
# build-win/q32pcx.exe under Wine: each lane's PNG of the same generated images, which
# the other lane's tests read back pixel for pixel (tests/tool/png_test.py, class Lanes).
# Run after a change to either PNG writer, with both lanes built.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
out=$root/tests/fixtures/png-lanes
rm -rf "$out/native" "$out/windows"
python3 "$root/tests/tool/png_test.py" --tool "$root/build/q32pcx" --samples "$root/samples" \
    --write-lane-fixtures "$out/native"
"$root/scripts/with-display.sh" python3 "$root/tests/tool/png_test.py" --tool "$root/build-win/q32pcx.exe" \
    --samples "$root/samples" --runner-arg="$root/scripts/wine-run.sh" --runner-arg=--prefix \
    --runner-arg="$root/build-win/wineprefix" --write-lane-fixtures "$out/windows"
