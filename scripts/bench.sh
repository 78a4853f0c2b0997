#!/bin/bash
# Builds the benchmarks in build-bench/ (Release) and runs them.
#   scripts/bench.sh          every benchmark at full size; writes docs/benchmarks.md
#   scripts/bench.sh smoke    each benchmark once on a tiny input (CI): checks that they
#                             build and run, measures nothing, writes no document
# Environment: BENCH_BUILD (build-bench), BENCH_WIDTH / BENCH_HEIGHT (8000 x 8000 for the
# end-to-end files and the yardsticks' pictures), BENCH_PNG_SIZE (4000x4000, PCX -> PNG),
# BENCH_ROUNDS (5), BENCH_SMALL_COUNT (1000), BENCH_DIR (/dev/shm).
set -euo pipefail
cd "$(dirname "$0")/.."

mode=${1:-full}
build=${BENCH_BUILD:-build-bench}
jobs=${JOBS:-$(nproc)}
work=${BENCH_DIR:-/dev/shm}
[ -d "$work" ] && [ -w "$work" ] || work=${TMPDIR:-/tmp}

cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DQ32_BUILD_BENCH=ON -DQ32_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" -j "$jobs" --target q32_bench_micro q32_bench_files q32_bench_image q32pcx \
    limit_pcx2ppm limit_ppm2pcx limit_writefloor

results=$(mktemp -d "$work/q32bench-results-XXXXXX")
trap 'rm -rf "$results"' EXIT

if [ "$mode" = smoke ]; then
    export Q32_BENCH_TINY=1 Q32_BENCH_DIR="$work"
    "$build/q32_bench_micro" --benchmark_min_time=0.01 >/dev/null \
        --benchmark_out="$results/micro.json" --benchmark_out_format=json
    "$build/q32_bench_files" --benchmark_min_time=0.01 >/dev/null \
        --benchmark_out="$results/files.json" --benchmark_out_format=json
    python3 scripts/bench_e2e.py --build "$build" --work "$work" --out "$results/e2e.json" \
        --width 40 --height 24 --rounds 1 --small-count 3 --small-size 8x8
    python3 scripts/bench_limit.py --build "$build" --work "$work" --out "$results/limit.json" \
        --width 64 --height 48 --png-size 40x30 --rounds 1 --min-time 0.01
    python3 scripts/bench_check_yardsticks.py --build "$build" --work "$work" --cases 15
    python3 scripts/bench_speed.py --build "$build" --work "$work" --out "$results/speed.json" \
        --size 40x30 --small-count 3 --rounds 1
    python3 scripts/bench_report.py --micro "$results/micro.json" --files "$results/files.json" \
        --e2e "$results/e2e.json" --limit "$results/limit.json" --speed "$results/speed.json" \
        --doc "$results/benchmarks.md"
    echo "bench smoke: every benchmark built and ran"
    exit 0
fi

load_start=$(cut -d' ' -f1-3 /proc/loadavg)
echo "== hot routines (load average $load_start)"
"$build/q32_bench_micro" --benchmark_min_time=0.2 --benchmark_repetitions=5 \
    --benchmark_report_aggregates_only=true \
    --benchmark_out="$results/micro.json" --benchmark_out_format=json
echo "== whole reads and writes"
Q32_BENCH_DIR="$work" "$build/q32_bench_files" --benchmark_min_time=0.3 --benchmark_repetitions=5 \
    --benchmark_report_aggregates_only=true \
    --benchmark_out="$results/files.json" --benchmark_out_format=json
echo "== end to end"
python3 scripts/bench_e2e.py --build "$build" --work "$work" --out "$results/e2e.json" \
    --width "${BENCH_WIDTH:-8000}" --height "${BENCH_HEIGHT:-8000}" \
    --rounds "${BENCH_ROUNDS:-5}" --small-count "${BENCH_SMALL_COUNT:-1000}"
echo "== one palette for a set of photos, against the peers' recipes"
/usr/bin/python3 scripts/quantize-quality.py --tool "$build/q32pcx" --set-only --work "$results/quality"
echo "== against the yardsticks of the practical limit"
python3 scripts/bench_check_yardsticks.py --build "$build" --work "$work"
python3 scripts/bench_limit.py --build "$build" --work "$work" --out "$results/limit.json" \
    --width "${BENCH_WIDTH:-8000}" --height "${BENCH_HEIGHT:-8000}" \
    --png-size "${BENCH_PNG_SIZE:-4000x4000}" --rounds "${BENCH_ROUNDS:-5}"
echo "== PNG and small files beside Pillow, ImageMagick and libvips"
python3 scripts/bench_speed.py --build "$build" --work "$work" --out "$results/speed.json" \
    --size "${BENCH_PNG_SIZE:-4000x4000}" --small-count "${BENCH_SMALL_COUNT:-1000}" \
    --rounds "${BENCH_ROUNDS:-5}"
python3 scripts/bench_report.py --micro "$results/micro.json" --files "$results/files.json" \
    --e2e "$results/e2e.json" --limit "$results/limit.json" --speed "$results/speed.json" \
    --load-start "$load_start" --doc docs/benchmarks.md
if [ -n "${BENCH_KEEP:-}" ]; then
    mkdir -p "$BENCH_KEEP" && cp "$results"/*.json "$BENCH_KEEP"/
fi
echo "docs/benchmarks.md written"
