# Colour reduction of `q32pcx convert` (--colors, --palette, --grey, --threshold,
# --depth 8) and the forms PNG rows are stored in: the tool's rooms tested on their
# own, in both lanes.
if(TARGET q32pcx)
    set(q32_unit ${CMAKE_CURRENT_LIST_DIR}/unit)
    set(Q32_TOOL_UNIT_TESTS ${q32_unit}/main.cpp ${q32_unit}/census_test.cpp ${q32_unit}/gimp_palette_test.cpp
        ${q32_unit}/palette_remap_test.cpp ${q32_unit}/png_stored_form_test.cpp ${q32_unit}/quantize_test.cpp
        ${q32_unit}/tone_rows_test.cpp ${q32_unit}/progress_line_test.cpp ${q32_unit}/standard_streams_test.cpp)
    set(q32_tool ${CMAKE_SOURCE_DIR}/tools/q32pcx)
    add_executable(q32_tool_unit_tests ${Q32_TOOL_UNIT_TESTS} ${q32_tool}/palette_remap.cpp
                   ${q32_tool}/tone_rows.cpp ${q32_tool}/quantize.cpp ${q32_tool}/gimp_palette.cpp
                   ${q32_tool}/progress.cpp ${q32_tool}/terminal.cpp
                   ${q32_tool}/convert_census.cpp ${q32_tool}/convert_rows.cpp ${q32_tool}/image_io.cpp
                   ${q32_tool}/png_stored_form.cpp ${q32_tool}/png_rules.cpp
                   ${q32_tool}/standard_streams.cpp)
    target_link_libraries(q32_tool_unit_tests PRIVATE GTest::gtest q32pcx_quantizer)
    if(WIN32)
        target_link_options(q32_tool_unit_tests PRIVATE -static -static-libgcc -static-libstdc++)
    endif()
    add_test(NAME tool_units COMMAND q32_tool_unit_tests)
endif()
# End to end through the built tool. The windows lane's tool has --colors and --palette
# only when libimagequant's source was there to build.
if(TARGET q32pcx)
    set(Q32_REDUCE_TEST ${Python3_EXECUTABLE} ${CMAKE_CURRENT_LIST_DIR}/reduce_test.py
        --tool $<TARGET_FILE:q32pcx> --samples ${CMAKE_SOURCE_DIR}/samples)
    if(NOT TARGET q32_imagequant AND WIN32)
        list(APPEND Q32_REDUCE_TEST --no-quantizer)
    endif()
    if(NOT Q32PCX_IMAGEQUANT)
        list(APPEND Q32_REDUCE_TEST --no-quantizer)
    endif()
    if(WIN32)
        add_test(NAME tool_reduce
                 COMMAND ${Q32_REDUCE_TEST}
                         --runner-arg=${CMAKE_SOURCE_DIR}/scripts/wine-run.sh
                         --runner-arg=--prefix --runner-arg=${CMAKE_BINARY_DIR}/wineprefix)
    else()
        add_test(NAME tool_reduce COMMAND ${Q32_REDUCE_TEST})
    endif()
endif()
