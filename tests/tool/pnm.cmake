# The tool's PNM side end to end (pnm_test.py: plain PBM of many widths into every
# output, large raw rasters read ahead and written behind, sizes and comments), and the
# background-I/O hand-off's own test (with the rows a reader's thread reads ahead). In the windows lane pnm_test.py drives
# q32pcx.exe under Wine, PNG included.
if(TARGET q32pcx)
    q32_tool_test(tool_pnm pnm_test.py WINDOWS --repeat 2)
endif()
if(NOT WIN32)
    find_package(Threads REQUIRED)
    add_executable(q32_double_buffer_test ${CMAKE_CURRENT_LIST_DIR}/double_buffer_test.cpp
                   ${CMAKE_CURRENT_LIST_DIR}/read_ahead_test.cpp
                   ${CMAKE_SOURCE_DIR}/tools/q32pcx/files/double_buffer.cpp
                   ${CMAKE_SOURCE_DIR}/tools/q32pcx/formats/read_ahead.cpp
                   ${CMAKE_SOURCE_DIR}/tools/q32pcx/image/image_io.cpp)
    target_link_libraries(q32_double_buffer_test PRIVATE GTest::gtest_main Threads::Threads)
    add_test(NAME double_buffer COMMAND q32_double_buffer_test)
endif()
