# End-to-end tests of the batches of `q32pcx convert` (-r, -j, progress, summary,
# signals, the reasons of failed writes). In the windows lane the same test drives
# q32pcx.exe under Wine, PNG included; what needs processes of the tool's own is native.
if(TARGET q32pcx)
    set(Q32_BATCH_TEST ${Python3_EXECUTABLE} ${CMAKE_CURRENT_LIST_DIR}/batch_test.py
        --tool $<TARGET_FILE:q32pcx> --samples ${CMAKE_SOURCE_DIR}/samples)
    if(WIN32)
        add_test(NAME tool_batch
                 COMMAND ${Q32_BATCH_TEST}
                         --runner-arg=${CMAKE_SOURCE_DIR}/scripts/wine-run.sh
                         --runner-arg=--prefix --runner-arg=${CMAKE_BINARY_DIR}/wineprefix)
    else()
        add_test(NAME tool_batch COMMAND ${Q32_BATCH_TEST})
    endif()
endif()
