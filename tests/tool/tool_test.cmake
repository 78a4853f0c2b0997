# q32_tool_test(NAME SCRIPT [ARGS ...] [NATIVE ...] [WINDOWS ...]): a Python test of the
# built tool (tests/tool/SCRIPT), given --tool and --samples and ARGS; NATIVE or
# WINDOWS arguments only in that lane, where the test also runs the tool under Wine in
# the build's own prefix.
function(q32_tool_test name script)
    cmake_parse_arguments(PARSE_ARGV 2 arg "" "" "ARGS;NATIVE;WINDOWS")
    set(command ${Python3_EXECUTABLE} ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/${script}
        --tool $<TARGET_FILE:q32pcx> --samples ${CMAKE_SOURCE_DIR}/samples ${arg_ARGS})
    if(WIN32)
        add_test(NAME ${name} COMMAND ${command} ${arg_WINDOWS}
                 --runner-arg=${CMAKE_SOURCE_DIR}/scripts/wine-run.sh
                 --runner-arg=--prefix --runner-arg=${CMAKE_BINARY_DIR}/wineprefix)
    else()
        add_test(NAME ${name} COMMAND ${command} ${arg_NATIVE})
    endif()
endfunction()
