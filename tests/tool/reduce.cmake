# Colour reduction of `q32pcx convert` (--colors, --palette, --grey, --threshold,
# --depth 8): the tool's rooms tested on their own, in both lanes.
if(TARGET q32pcx)
    file(GLOB Q32_TOOL_UNIT_TESTS CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/unit/*.cpp)
    set(q32_tool ${CMAKE_SOURCE_DIR}/tools/q32pcx)
    add_executable(q32_tool_unit_tests ${Q32_TOOL_UNIT_TESTS} ${q32_tool}/palette_remap.cpp
                   ${q32_tool}/tone_rows.cpp ${q32_tool}/quantize.cpp ${q32_tool}/gimp_palette.cpp)
    target_link_libraries(q32_tool_unit_tests PRIVATE GTest::gtest q32pcx_quantizer)
    if(WIN32)
        target_link_options(q32_tool_unit_tests PRIVATE -static -static-libgcc -static-libstdc++)
    endif()
    add_test(NAME tool_units COMMAND q32_tool_unit_tests)
endif()
