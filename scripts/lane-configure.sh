# Sourced by the lane scripts (sanitize.sh, tsan.sh, fuzz.sh), which take the same
# settings from the environment:
#   BUILD_DIR          the lane's build folder (default: build-NAME at the top of the tree)
#   JOBS               builds and tests at once (default: every core; make passes its own)
#   LANE_CC, LANE_CXX  the compilers (default clang-14, else clang, else cc: clang's
#                      UndefinedBehaviorSanitizer sees signed overflow in expressions gcc
#                      narrows to unsigned arithmetic before instrumenting them)
# and one shape:
#   lane_setup NAME                 sets root, build, jobs, cc and cxx
#   configure_lane CMAKE_ARGS...    configures $build
#   build_lane [TARGETS...]         builds them (default: everything)
#   run_lane_tests [CTEST_ARGS...]  the lane's ctest run, its counts read by lane.sh
# A lane that runs its own programs (the fuzz targets) ends with a "lane count:" line.

lane_setup() {
    root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
    build=${BUILD_DIR:-$root/build-$1}
    jobs=${JOBS:-$(nproc)}
    cc=${LANE_CC:-clang-14} cxx=${LANE_CXX:-clang++-14}
    command -v "$cxx" >/dev/null || { cc=clang; cxx=clang++; }
    command -v "$cxx" >/dev/null || { cc=cc; cxx=c++; }
}

# Configures $build every time, so that a change of the lane's options reaches its
# build; a change of compiler, which CMake cannot take in place, starts the folder anew.
configure_lane() {
    local compilers="$cc $cxx"
    if [ -f "$build/.q32-compilers" ] && [ "$(cat "$build/.q32-compilers")" != "$compilers" ]; then
        rm -rf "$build"
    fi
    local generator=()
    [ -f "$build/CMakeCache.txt" ] || { command -v ninja >/dev/null && generator=(-G Ninja); }
    CC=$cc CXX=$cxx cmake -S "$root" -B "$build" "${generator[@]}" "$@" >/dev/null
    echo "$compilers" >"$build/.q32-compilers"
}

build_lane() {
    local targets=()
    [ $# -eq 0 ] || targets=(--target "$@")
    cmake --build "$build" -j "$jobs" "${targets[@]}"
}

run_lane_tests() {
    ctest --test-dir "$build" --output-on-failure --timeout 900 -j "$jobs" "$@"
}
