# The windows lane: a 32-bit Win32 build with mingw-w64 (posix threads, which
# GoogleTest's std::mutex needs), run under Wine.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR i686)

set(Q32_MINGW_PREFIX i686-w64-mingw32)
set(CMAKE_C_COMPILER ${Q32_MINGW_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${Q32_MINGW_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER ${Q32_MINGW_PREFIX}-windres)
set(CMAKE_DLLTOOL ${Q32_MINGW_PREFIX}-dlltool)
set(CMAKE_OBJDUMP ${Q32_MINGW_PREFIX}-objdump)
# The octal escapes of the string table are Windows-1252 letters.
set(CMAKE_RC_FLAGS_INIT "-c 1252")

set(CMAKE_FIND_ROOT_PATH /usr/${Q32_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Test programs run under Wine, in a prefix of the build's own.
set(CMAKE_CROSSCOMPILING_EMULATOR
    ${CMAKE_CURRENT_LIST_DIR}/../scripts/wine-run.sh --prefix ${CMAKE_BINARY_DIR}/wineprefix)
