#!/bin/bash
# The last line of `make test`: each lane and what it ran, the first lane that failed,
# and the totals in the form test runners end with ("N passed, N failed").
#   test-summary.sh START_EPOCH LANE...
# A lane with no record did not get to run (its build failed before its tests).
set -uo pipefail
start=$1
shift
root=$(cd "$(dirname "$0")/.." && pwd)
dir=${Q32_LANE_DIR:-$root/build-lanes}

parts=() first_failed="" first_end="" first_missing="" passed_all=0 failed_all=0 status=passed
for lane in "$@"; do
    record=$dir/$lane
    if [ ! -f "$record" ]; then
        parts+=("$lane not run")
        status=failed failed_all=$((failed_all + 1))
        [ -n "$first_missing" ] || first_missing=$lane
        continue
    fi
    read -r _ result passed total _ end what < "$record"
    if [ "$passed" = - ]; then
        # A lane without counts (the benchmarks' smoke run) counts as one.
        parts+=("$lane $result")
        if [ "$result" = passed ]; then passed_all=$((passed_all + 1)); else failed_all=$((failed_all + 1)); fi
    else
        if [ "$what" = tests ]; then parts+=("$lane $passed/$total"); else parts+=("$lane $passed/$total $what"); fi
        passed_all=$((passed_all + passed))
        failed_all=$((failed_all + total - passed))
        # Failed with every count passed: its build or its own checks failed.
        [ "$result" = passed ] || [ "$passed" != "$total" ] || failed_all=$((failed_all + 1))
    fi
    if [ "$result" = failed ]; then
        status=failed
        if [ -z "$first_end" ] || [ "$end" -lt "$first_end" ]; then
            first_end=$end first_failed=$lane
        fi
    fi
done
[ -n "$first_failed" ] || first_failed=${first_missing:+$first_missing (did not run)}
elapsed=$(( $(date +%s) - start ))
line=$(IFS=,; echo "${parts[*]}" | sed 's/,/, /g')
printf '%s: %s in %dm%02ds\n' "$line" "$status" $((elapsed / 60)) $((elapsed % 60))
[ -n "$first_failed" ] && printf 'first lane that failed: %s\n' "$first_failed"
printf 'summary: %d passed, %d failed\n' "$passed_all" "$failed_all"
[ "$status" = passed ]
