#!/usr/bin/env bash
# The libFuzzer targets (clang, ASan + UBSan) in build-fuzz/.
#   scripts/fuzz.sh build              configure and build the fuzz targets
#   scripts/fuzz.sh corpus             seed corpora: build-fuzz/corpus/<target>/
#   scripts/fuzz.sh smoke [SECONDS]    every target for SECONDS (30), side by side
#   scripts/fuzz.sh long [SECONDS]     the lanes for SECONDS (1200), side by side,
#                                      the final figures in build-fuzz/fuzz-long/summary.txt
# Three processes at most run at once (the machine is shared): the module's reading
# and the tool's PNG, BMP and GIF readers share one, writing, the tool's PNM reader, its
# GIMP palette parser and its TGA and TIFF readers the second,
# formatting, the dialog, DCX files, the gdk-pixbuf loader and the JPEG and WebP readers
# the third, one after the other (in a long run each gets its share of the time).
# A finding leaves its input as build-fuzz/findings/<target>-crash-*, -leak-*,
# -timeout-* or -oom-*, and the run fails.
#   BUILD_DIR, JOBS, LANE_CC, LANE_CXX as for every lane (scripts/lane-configure.sh)
set -euo pipefail
. "$(dirname "$0")/lane-configure.sh"
lane_setup fuzz
targets=(fuzz_read fuzz_write fuzz_format fuzz_dialog fuzz_dcx fuzz_png fuzz_pnm fuzz_gpl fuzz_pixbuf
         fuzz_bmp fuzz_tga fuzz_gif fuzz_tiff fuzz_jpeg fuzz_webp)
lanes=("fuzz_read fuzz_png fuzz_bmp fuzz_gif" "fuzz_write fuzz_pnm fuzz_gpl fuzz_tga fuzz_tiff"
       "fuzz_format fuzz_dialog fuzz_dcx fuzz_pixbuf fuzz_jpeg fuzz_webp")

configure_and_build() {
    configure_lane -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQ32_SANITIZE=address -DQ32_BUILD_TESTS=OFF -DQ32_BUILD_FUZZ=ON
    build_lane "${targets[@]}"
}

# Each target's corpus starts from its own seeds and, for reading and writing,
# every fixture file of the tests (read fixtures and written outputs alike).
build_corpus() {
    for target in "${targets[@]}"; do
        local dir=$build/corpus/$target
        mkdir -p "$dir"
        cp -n "$root/tests/fuzz/seeds/$target"/* "$dir"/ 2>/dev/null || true
        if [ -d "$root/tests/fixtures/regressions/$target" ]; then
            cp -n "$root/tests/fixtures/regressions/$target"/* "$dir"/ 2>/dev/null || true
        fi
        if [ "$target" = fuzz_read ] || [ "$target" = fuzz_write ] && [ -d "$root/tests/fixtures" ]; then
            find "$root/tests/fixtures" -type f -size -256k -print0 |
                while IFS= read -r -d '' file; do
                    cp -n "$file" "$dir/fixture-$(sha1sum "$file" | cut -c1-16)"
                done
        fi
    done
}

# A target's own memory bound beyond the common RSS limit: the tool's PNM reader never
# needs a large block (a decoded raster is at most the file), so one is a finding.
target_options() {
    case $1 in
    fuzz_pnm) echo "-malloc_limit_mb=64" ;;
    esac
}

# run_one TARGET SECONDS LOGDIR
run_one() {
    local target=$1 seconds=$2 logs=$3
    # shellcheck disable=SC2046
    "$build/$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
        -max_len=16384 -print_final_stats=1 -close_fd_mask=1 $(target_options "$target") \
        -dict="$root/tests/fuzz/$target.dict" \
        -artifact_prefix="$build/findings/$target-" \
        "$build/corpus/$target" >"$logs/$target.log" 2>&1 || {
        echo "FINDING in $target: see $logs/$target.log" >&2
        grep -E 'ERROR|SUMMARY|fuzz check failed|Test unit written' "$logs/$target.log" >&2 || true
        return 1
    }
}

# run_targets SECONDS LOGDIR SHARE: the lanes side by side; with SHARE the targets of a
# lane split its time, else each gets all of it.
run_targets() {
    local seconds=$1 logs=$2 share=$3 failed=0
    mkdir -p "$logs" "$build/findings"
    export ASAN_OPTIONS=detect_leaks=1:halt_on_error=1:abort_on_error=1
    export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
    local pids=()
    for lane in "${lanes[@]}"; do
        (
            read -r -a members <<<"$lane"
            each=$seconds
            [ "$share" = share ] && each=$((seconds / ${#members[@]}))
            status=0
            for target in "${members[@]}"; do
                run_one "$target" "$each" "$logs" || status=1
            done
            exit $status
        ) &
        pids+=($!)
    done
    for pid in "${pids[@]}"; do
        wait "$pid" || failed=1
    done
    summarise "$logs"
    # For the summary line of `make test`: the targets that ran clean.
    local clean=0
    for target in "${targets[@]}"; do
        grep -q '^Done [0-9]* runs' "$logs/$target.log" 2>/dev/null && clean=$((clean + 1))
    done
    echo "lane count: $clean/${#targets[@]} targets"
    return $failed
}

summarise() {
    local logs=$1
    {
        printf '%-12s %12s %8s %8s %8s %10s\n' target executions exec/s cov ft corpus
        for target in "${targets[@]}"; do
            local log=$logs/$target.log last
            last=$(grep -E '^#[0-9]+' "$log" | tail -1 || true)
            printf '%-12s %12s %8s %8s %8s %10s\n' "$target" \
                "$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)" \
                "$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log" | tail -1)" \
                "$(echo "$last" | sed -n 's/.* cov: \([0-9]*\).*/\1/p')" \
                "$(echo "$last" | sed -n 's/.* ft: \([0-9]*\).*/\1/p')" \
                "$(echo "$last" | sed -n 's/.* corp: \([0-9]*\/[0-9a-zA-Z]*\).*/\1/p')"
        done
    } | tee "$logs/summary.txt"
}

case ${1:-smoke} in
build) configure_and_build ;;
corpus) build_corpus ;;
smoke) configure_and_build; build_corpus; run_targets "${2:-30}" "$build/fuzz-smoke" each ;;
long) configure_and_build; build_corpus; run_targets "${2:-1200}" "$build/fuzz-long" share ;;
*) echo "usage: $0 build|corpus|smoke [SECONDS]|long [SECONDS]" >&2; exit 2 ;;
esac
