#!/usr/bin/env bash
# The sanitizer lane: the whole native test suite built with AddressSanitizer,
# UndefinedBehaviorSanitizer and LeakSanitizer in build-asan/, the fuzz targets'
# seed runs included. Any report fails the run.
#   scripts/sanitize.sh            configure, build, run every test
#   BUILD_DIR, JOBS, LANE_CC, LANE_CXX as for every lane (scripts/lane-configure.sh)
set -euo pipefail
. "$(dirname "$0")/lane-configure.sh"
lane_setup asan

configure_lane -DCMAKE_BUILD_TYPE=Debug -DQ32_SANITIZE=address -DQ32_BUILD_TESTS=ON -DQ32_BUILD_FUZZ=ON
build_lane

export ASAN_OPTIONS=detect_leaks=1:halt_on_error=1:strict_string_checks=1:detect_stack_use_after_return=1
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
export LSAN_OPTIONS=report_objects=1
# Tests that measure their own memory can tell: the sanitizers' shadow memory and
# quarantine grow with the memory a program touches.
export Q32_SANITIZED=1
run_lane_tests
