#!/bin/bash
# Runs one lane of `make test` and records what it ran, for the summary line at the end.
#   lane.sh NAME COMMAND [ARGS...]
# The lane's output passes through as it is; its counts are read from it: ctest's
# "N% tests passed, F tests failed out of T" lines (added up), node's test runner's
# "# tests T" and "# pass P", or a line of the lane's own "lane count: P/T WHAT" (the
# fuzz smoke run's targets). The record goes to
# $Q32_LANE_DIR/NAME (default build-lanes/ at the top of the tree).
set -uo pipefail
name=$1
shift
root=$(cd "$(dirname "$0")/.." && pwd)
dir=${Q32_LANE_DIR:-$root/build-lanes}
mkdir -p "$dir"
log=$(mktemp "$dir/.$name.XXXXXX")
trap 'rm -f "$log"' EXIT

start=$(date +%s)
"$@" 2>&1 | tee "$log"
status=${PIPESTATUS[0]}
seconds=$(( $(date +%s) - start ))

# ctest: "100% tests passed, 0 tests failed out of 19", once per ctest run of the lane.
read -r passed total < <(sed -n 's/^[0-9]*% tests passed, \([0-9]*\) tests\{0,1\} failed out of \([0-9]*\).*/\1 \2/p' "$log" \
    | awk '{ f += $1; t += $2 } END { if (NR) print t - f, t; else print "", "" }')
what=tests
if [ -z "$passed" ]; then
    # node's test runner: "# tests 11" and "# pass 11".
    total=$(sed -n 's/^# tests \([0-9]*\)$/\1/p' "$log" | tail -1)
    [ -n "$total" ] && passed=$(sed -n 's/^# pass \([0-9]*\)$/\1/p' "$log" | tail -1)
fi
if [ -z "$passed" ]; then
    read -r passed total what < <(sed -n 's|^lane count: \([0-9]*\)/\([0-9]*\) \(.*\)$|\1 \2 \3|p' "$log" | tail -1)
fi
if [ "$status" -eq 0 ]; then result=passed; else result=failed; fi
printf '%s %s %s %s %s %s %s\n' "$name" "$result" "${passed:--}" "${total:--}" "$seconds" "$(date +%s)" \
    "${what:-tests}" > "$dir/$name"
exit "$status"
