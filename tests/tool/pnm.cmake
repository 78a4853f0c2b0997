# The tool's PNM side end to end (pnm_test.py: plain PBM of many widths into every
# output, large raw rasters read ahead and written behind, sizes and comments), and the
# background-I/O hand-off's own test (with the rows a reader's thread reads ahead). In the windows lane pnm_test.py drives
# q32pcx.exe under Wine, PNG included.
if(TARGET q32pcx)
    set(Q32_PNM_TEST ${Python3_EXECUTABLE} ${CMAKE_CURRENT_LIST_DIR}/pnm_test.py
        --tool $<TARGET_FILE:q32pcx> --samples ${CMAKE_SOURCE_DIR}/samples)
    if(WIN32)
        add_test(NAME tool_pnm
                 COMMAND ${Q32_PNM_TEST} --repeat 2
                         --runner-arg=${CMAKE_SOURCE_DIR}/scripts/wine-run.sh
                         --runner-arg=--prefix --runner-arg=${CMAKE_BINARY_DIR}/wineprefix)
    else()
        add_test(NAME tool_pnm COMMAND ${Q32_PNM_TEST})
    endif()
endif()
if(NOT WIN32)
    find_package(Threads REQUIRED)
    add_executable(q32_double_buffer_test ${CMAKE_CURRENT_LIST_DIR}/double_buffer_test.cpp
                   ${CMAKE_CURRENT_LIST_DIR}/read_ahead_test.cpp
                   ${CMAKE_SOURCE_DIR}/tools/q32pcx/double_buffer.cpp
                   ${CMAKE_SOURCE_DIR}/tools/q32pcx/read_ahead.cpp
                   ${CMAKE_SOURCE_DIR}/tools/q32pcx/image_io.cpp)
    target_link_libraries(q32_double_buffer_test PRIVATE GTest::gtest_main Threads::Threads)
    add_test(NAME double_buffer COMMAND q32_double_buffer_test)
endif()
