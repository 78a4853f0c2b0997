# DCX files in q32pcx: the page table and the pages handed to the module as files of
# their own, through the reference host and the built module (both lanes).
if(TARGET q32pcx)
    add_executable(q32_dcx_tests ${CMAKE_CURRENT_LIST_DIR}/dcx_table_test.cpp
                   ${CMAKE_CURRENT_LIST_DIR}/dcx_pages_test.cpp
                   ${CMAKE_SOURCE_DIR}/tests/integration/loaded_module.cpp
                   ${CMAKE_SOURCE_DIR}/tests/integration/test_main.cpp
                   ${CMAKE_SOURCE_DIR}/tools/q32pcx/formats/pcx/dcx.cpp
                   ${CMAKE_SOURCE_DIR}/tools/q32pcx/formats/pcx/dcx_output.cpp
                   ${CMAKE_SOURCE_DIR}/tools/q32pcx/files/system_error.cpp)
    if(WIN32)
        target_sources(q32_dcx_tests PRIVATE ${CMAKE_SOURCE_DIR}/tools/q32pcx/files/system_error_win32.cpp)
    else()
        target_sources(q32_dcx_tests PRIVATE ${CMAKE_SOURCE_DIR}/tools/q32pcx/files/system_error_posix.cpp)
    endif()
    target_include_directories(q32_dcx_tests PRIVATE ${CMAKE_SOURCE_DIR}/tests
                               ${CMAKE_SOURCE_DIR}/tests/integration)
    target_link_libraries(q32_dcx_tests PRIVATE q32host GTest::gtest)
    add_dependencies(q32_dcx_tests q32pcx_module)
    if(WIN32)
        add_dependencies(q32_dcx_tests q32misc_dll)
        target_link_options(q32_dcx_tests PRIVATE -static -static-libgcc -static-libstdc++)
    endif()
    target_compile_definitions(q32_dcx_tests PRIVATE Q32_FIXTURE_ROOT="${Q32_FIXTURE_ROOT}")
    add_test(NAME dcx COMMAND q32_dcx_tests)
endif()
# End to end through the built tool (under Wine in the windows lane): DCX files from ImageMagick and crafted
# ones, the DCX files the tool writes read back by Pillow and ImageMagick, and damaged
# files of every layout with --partial and info --check.
if(TARGET q32pcx)
    q32_tool_test(tool_dcx dcx_test.py ARGS --fixtures ${CMAKE_SOURCE_DIR}/tests/fixtures/read)
endif()
