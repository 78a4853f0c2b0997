# `make install`: the build installed under a scratch prefix, the installed tool run
# from elsewhere (native lane). In the windows lane, --version reads the module's real
# version resource.
if(TARGET q32pcx AND NOT WIN32)
    add_test(NAME tool_install
             COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_LIST_DIR}/install_test.py
                     --build ${CMAKE_BINARY_DIR} --samples ${CMAKE_SOURCE_DIR}/samples
                     --version-file ${CMAKE_SOURCE_DIR}/resources/version.inc)
endif()
if(TARGET q32pcx AND WIN32)
    file(STRINGS ${CMAKE_SOURCE_DIR}/resources/version.inc q32_version_line
         REGEX "#define Q32_FILE_VERSION [0-9]")
    string(REGEX REPLACE ".*VERSION ([0-9]+), ([0-9]+), ([0-9]+), ([0-9]+).*" "\\1\\\\.\\2\\\\.\\3\\\\.\\4"
           q32_version_pattern "${q32_version_line}")
    add_test(NAME tool_version_win COMMAND q32pcx --version)
    set_tests_properties(tool_version_win PROPERTIES PASS_REGULAR_EXPRESSION
        "q32pcx [0-9.]+\r?\nmodule .*Q32PCX\\.FIO ${q32_version_pattern}")
endif()
# The README's option list against the option table (native lane: the program that
# writes the manual runs where it is built).
if(TARGET q32pcx_docs)
    add_test(NAME tool_manual
             COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_LIST_DIR}/manual_test.py
                     --docs $<TARGET_FILE:q32pcx_docs> --readme ${CMAKE_SOURCE_DIR}/README.md)
endif()
