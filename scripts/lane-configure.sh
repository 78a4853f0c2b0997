# Sourced by the lane scripts (sanitize.sh, fuzz.sh, tsan.sh):
#   choose_clang CC CXX                 sets cc and cxx: CC and CXX (empty: clang-14), or
#                                       clang and clang++ when that C++ compiler is missing
#   configure_lane BUILD_DIR CC CXX CMAKE_ARGS...
# Configures BUILD_DIR every time, so that a change of the lane's options reaches its
# build; a change of compiler, which CMake cannot take in place, starts the folder anew.
configure_lane() {
    local build=$1 cc=$2 cxx=$3
    shift 3
    local compilers="$cc $cxx"
    if [ -f "$build/.q32-compilers" ] && [ "$(cat "$build/.q32-compilers")" != "$compilers" ]; then
        rm -rf "$build"
    fi
    local generator=()
    [ -f "$build/CMakeCache.txt" ] || { command -v ninja >/dev/null && generator=(-G Ninja); }
    CC=$cc CXX=$cxx cmake -S "$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)" -B "$build" \
        "${generator[@]}" "$@" >/dev/null
    echo "$compilers" >"$build/.q32-compilers"
}

choose_clang() {
    cc=${1:-clang-14} cxx=${2:-clang++-14}
    command -v "$cxx" >/dev/null || { cc=clang; cxx=clang++; }
}
