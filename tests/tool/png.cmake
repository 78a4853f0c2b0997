# End-to-end tests of the tool's PNG reader and writer on hostile and odd files
# (tests/tool/png_test.py): sizes, chunk bombs, failed writes, tRNS, palette indices, pHYs,
# and each lane's PNGs read by the other lane and by the peers. In the windows lane the
# same test drives q32pcx.exe under Wine, whose PNG codec is the platform's (WIC).
if(TARGET q32pcx)
    q32_tool_test(tool_png png_test.py NATIVE --lane native WINDOWS --lane windows --platform-codec)
endif()
# The PNG writer's image data on its own: filters, and deflate in bands on threads.
if(TARGET q32pcx AND NOT WIN32)
    find_package(ZLIB REQUIRED)
    find_package(Threads REQUIRED)
    add_executable(q32_png_data_tests ${CMAKE_CURRENT_LIST_DIR}/unit/main.cpp
                   ${CMAKE_CURRENT_LIST_DIR}/unit/png_data_test.cpp
                   ${CMAKE_SOURCE_DIR}/tools/q32pcx/formats/png/png_data.cpp
                   ${CMAKE_SOURCE_DIR}/tools/q32pcx/formats/png/png_filter.cpp
                   ${CMAKE_SOURCE_DIR}/tools/q32pcx/formats/png/png_deflate_estimate.cpp
                   ${CMAKE_SOURCE_DIR}/tools/q32pcx/formats/png/png_deflate_whole.cpp)
    find_package(PkgConfig REQUIRED)
    pkg_check_modules(LIBDEFLATE REQUIRED IMPORTED_TARGET libdeflate)
    target_link_libraries(q32_png_data_tests PRIVATE GTest::gtest ZLIB::ZLIB Threads::Threads
                          PkgConfig::LIBDEFLATE)
    add_test(NAME png_data COMMAND q32_png_data_tests)
endif()
