# End-to-end tests of `q32pcx convert`: the built tool against samples/ and small
# generated files, checked with the test's own PNM and PNG decoders. In the windows
# lane the same test drives q32pcx.exe under Wine (PNG through the platform's codec).
if(TARGET q32pcx)
    set(Q32_CONVERT_TEST ${Python3_EXECUTABLE} ${CMAKE_CURRENT_LIST_DIR}/convert_test.py
        --tool $<TARGET_FILE:q32pcx> --samples ${CMAKE_SOURCE_DIR}/samples)
    if(WIN32)
        add_test(NAME tool_convert
                 COMMAND ${Q32_CONVERT_TEST}
                         --runner-arg=${CMAKE_SOURCE_DIR}/scripts/wine-run.sh
                         --runner-arg=--prefix --runner-arg=${CMAKE_BINARY_DIR}/wineprefix)
    else()
        add_test(NAME tool_convert COMMAND ${Q32_CONVERT_TEST})
    endif()
    # Where outputs go and how a run that cannot finish ends, with Windows' own rules in
    # the windows lane.
    set(Q32_OUTPUTS_TEST ${Python3_EXECUTABLE} ${CMAKE_CURRENT_LIST_DIR}/convert_outputs_test.py
        --tool $<TARGET_FILE:q32pcx> --samples ${CMAKE_SOURCE_DIR}/samples)
    if(WIN32)
        add_test(NAME tool_convert_outputs
                 COMMAND ${Q32_OUTPUTS_TEST}
                         --runner-arg=${CMAKE_SOURCE_DIR}/scripts/wine-run.sh
                         --runner-arg=--prefix --runner-arg=${CMAKE_BINARY_DIR}/wineprefix)
    else()
        add_test(NAME tool_convert_outputs COMMAND ${Q32_OUTPUTS_TEST})
    endif()
endif()
