# End-to-end tests of the tool's PNG reader and writer on hostile and odd files
# (tests/tool/png_test.py): sizes, chunk bombs, failed writes, tRNS, palette indices, pHYs.
if(TARGET q32pcx AND NOT WIN32)
    add_test(NAME tool_png
             COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_LIST_DIR}/png_test.py
                     --tool $<TARGET_FILE:q32pcx> --samples ${CMAKE_SOURCE_DIR}/samples)
endif()
# The PNG writer's image data on its own: filters, and deflate in bands on threads.
if(TARGET q32pcx AND NOT WIN32)
    find_package(ZLIB REQUIRED)
    find_package(Threads REQUIRED)
    add_executable(q32_png_data_tests ${CMAKE_CURRENT_LIST_DIR}/unit/main.cpp
                   ${CMAKE_CURRENT_LIST_DIR}/unit/png_data_test.cpp
                   ${CMAKE_SOURCE_DIR}/tools/q32pcx/png_data.cpp
                   ${CMAKE_SOURCE_DIR}/tools/q32pcx/png_filter.cpp)
    target_link_libraries(q32_png_data_tests PRIVATE GTest::gtest ZLIB::ZLIB Threads::Threads)
    add_test(NAME png_data COMMAND q32_png_data_tests)
endif()
