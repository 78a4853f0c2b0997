# End-to-end tests of the tool's PNG reader and writer on hostile and odd files
# (tests/tool/png_test.py): sizes, chunk bombs, failed writes, tRNS, palette indices, pHYs,
# and each lane's PNGs read by the other lane and by the peers. In the windows lane the
# same test drives q32pcx.exe under Wine, whose PNG codec is the platform's (WIC).
if(TARGET q32pcx)
    set(Q32_PNG_TEST ${Python3_EXECUTABLE} ${CMAKE_CURRENT_LIST_DIR}/png_test.py
        --tool $<TARGET_FILE:q32pcx> --samples ${CMAKE_SOURCE_DIR}/samples)
    if(WIN32)
        add_test(NAME tool_png
                 COMMAND ${Q32_PNG_TEST} --lane windows --platform-codec
                         --runner-arg=${CMAKE_SOURCE_DIR}/scripts/wine-run.sh
                         --runner-arg=--prefix --runner-arg=${CMAKE_BINARY_DIR}/wineprefix)
    else()
        add_test(NAME tool_png COMMAND ${Q32_PNG_TEST} --lane native)
    endif()
endif()
# The PNG writer's image data on its own: filters, and deflate in bands on threads.
if(TARGET q32pcx AND NOT WIN32)
    find_package(ZLIB REQUIRED)
    find_package(Threads REQUIRED)
    add_executable(q32_png_data_tests ${CMAKE_CURRENT_LIST_DIR}/unit/main.cpp
                   ${CMAKE_CURRENT_LIST_DIR}/unit/png_data_test.cpp
                   ${CMAKE_SOURCE_DIR}/tools/q32pcx/png_data.cpp
                   ${CMAKE_SOURCE_DIR}/tools/q32pcx/png_filter.cpp
                   ${CMAKE_SOURCE_DIR}/tools/q32pcx/png_deflate_estimate.cpp
                   ${CMAKE_SOURCE_DIR}/tools/q32pcx/png_deflate_whole.cpp)
    find_package(PkgConfig REQUIRED)
    pkg_check_modules(LIBDEFLATE REQUIRED IMPORTED_TARGET libdeflate)
    target_link_libraries(q32_png_data_tests PRIVATE GTest::gtest ZLIB::ZLIB Threads::Threads
                          PkgConfig::LIBDEFLATE)
    add_test(NAME png_data COMMAND q32_png_data_tests)
endif()
