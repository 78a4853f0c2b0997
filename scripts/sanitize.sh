#!/usr/bin/env bash
# The sanitizer lane: the whole native test suite built with AddressSanitizer,
# UndefinedBehaviorSanitizer and LeakSanitizer in build-asan/, the fuzz targets'
# seed runs included. Any report fails the run.
#   scripts/sanitize.sh            configure, build, run every test
#   BUILD_DIR=... JOBS=... to change the folder or the parallelism
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build-asan}
jobs=${JOBS:-$(nproc)}

# clang when there is one: its UndefinedBehaviorSanitizer sees signed overflow in
# expressions that gcc narrows to unsigned arithmetic before instrumenting them.
. "$root/scripts/lane-configure.sh"
choose_clang "${SANITIZE_CC:-}" "${SANITIZE_CXX:-}"
command -v "$cxx" >/dev/null || { cc=cc; cxx=c++; }
configure_lane "$build" "$cc" "$cxx" -DCMAKE_BUILD_TYPE=Debug -DQ32_SANITIZE=ON -DQ32_BUILD_FUZZ=ON \
    -DQ32_BUILD_TESTS=ON
cmake --build "$build" -j "$jobs"

asan_options=detect_leaks=1:halt_on_error=1:strict_string_checks=1:detect_stack_use_after_return=1
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
export LSAN_OPTIONS=report_objects=1
# Tests that measure their own memory can tell: the sanitizers' shadow memory and
# quarantine grow with the memory a program touches.
export Q32_SANITIZED=1

ASAN_OPTIONS=$asan_options ctest --test-dir "$build" --output-on-failure -j "$jobs"
