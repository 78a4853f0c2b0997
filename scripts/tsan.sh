#!/usr/bin/env bash
# The ThreadSanitizer lane: the tool, the module it loads and the background-I/O
# hand-off's own test, built with -fsanitize=thread in build-tsan/, then the
# tests whose threads matter: double_buffer, tool_pnm (large raw rasters read ahead
# and written behind, several times over; PCX to PCX with the module's read on a
# thread of its own), tool_convert, tool_batch (worker processes, each with those
# threads), png_data (the PNG writer's bands deflated on threads, failed writes and
# failed allocations among them), tool_png and desktop_core (the desktop front ends' core
# decoding and encoding from several threads under the module's lock). Any report fails
# the run.
#   scripts/tsan.sh            configure, build, run those tests
#   BUILD_DIR, JOBS, LANE_CC, LANE_CXX as for every lane (scripts/lane-configure.sh)
set -euo pipefail
. "$(dirname "$0")/lane-configure.sh"
lane_setup tsan

configure_lane -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQ32_SANITIZE=thread -DQ32_BUILD_TESTS=ON -DQ32_BUILD_FUZZ=OFF
build_lane q32pcx q32_double_buffer_test q32_png_data_tests q32_desktop_core_tests

export TSAN_OPTIONS=halt_on_error=1:exitcode=66:second_deadlock_stack=1
# Tests that measure their own memory can tell: the shadow memory grows with it.
export Q32_SANITIZED=1
# Signals sent to a stalled tool wait for its runtime here (tests/tool skip those).
export Q32_TSAN=1
run_lane_tests -R '^(double_buffer|tool_pnm|tool_convert|tool_convert_outputs|tool_batch|png_data|tool_png|desktop_core)$'
