# Colour reduction of `q32pcx convert` (--colors, --palette, --grey, --threshold,
# --depth 8) and the forms PNG rows are stored in: the tool's rooms tested on their
# own, in both lanes.
if(TARGET q32pcx)
    set(q32_unit ${CMAKE_CURRENT_LIST_DIR}/unit)
    set(Q32_TOOL_UNIT_TESTS ${q32_unit}/main.cpp ${q32_unit}/census_test.cpp ${q32_unit}/gimp_palette_test.cpp ${q32_unit}/palette_formats_test.cpp
        ${q32_unit}/palette_remap_test.cpp ${q32_unit}/png_stored_form_test.cpp ${q32_unit}/quantize_test.cpp
        ${q32_unit}/tone_rows_test.cpp ${q32_unit}/progress_line_test.cpp ${q32_unit}/standard_streams_test.cpp
        ${q32_unit}/path_name_test.cpp)
    set(q32_tool ${CMAKE_SOURCE_DIR}/tools/q32pcx)
    add_executable(q32_tool_unit_tests ${Q32_TOOL_UNIT_TESTS} ${q32_tool}/convert/palette_remap.cpp
                   ${q32_tool}/image/tone_rows.cpp ${q32_tool}/convert/quantize.cpp ${q32_tool}/formats/palette/gimp_palette.cpp ${q32_tool}/formats/palette/palette_formats.cpp
                   ${q32_tool}/batch/progress.cpp ${q32_tool}/batch/terminal.cpp
                   ${q32_tool}/convert/convert_census.cpp ${q32_tool}/convert/convert_rows.cpp ${q32_tool}/image/image_io.cpp
                   ${q32_tool}/formats/png/png_stored_form.cpp ${q32_tool}/formats/png/png_rules.cpp ${q32_tool}/image/resolution.cpp
                   ${q32_tool}/files/standard_streams.cpp ${q32_tool}/files/system_error.cpp
                   ${q32_tool}/failure/failure.cpp ${q32_tool}/files/path_name.cpp)
    if(WIN32)
        target_sources(q32_tool_unit_tests PRIVATE ${q32_tool}/files/system_error_win32.cpp
                       ${q32_tool}/batch/terminal_win32.cpp ${q32_tool}/files/standard_streams_win32.cpp
                       ${q32_tool}/convert/quantize_win32.cpp)
    else()
        target_sources(q32_tool_unit_tests PRIVATE ${q32_tool}/files/system_error_posix.cpp
                       ${q32_tool}/batch/terminal_posix.cpp ${q32_tool}/files/standard_streams_posix.cpp
                       ${q32_tool}/convert/quantize_posix.cpp)
    endif()
    target_link_libraries(q32_tool_unit_tests PRIVATE GTest::gtest q32pcx_quantizer q32host)
    if(WIN32)
        target_link_options(q32_tool_unit_tests PRIVATE -static -static-libgcc -static-libstdc++)
    endif()
    add_test(NAME tool_units COMMAND q32_tool_unit_tests)
endif()
# End to end through the built tool. The windows lane's tool has --colors and --palette
# only when libimagequant's source was there to build.
if(TARGET q32pcx)
    set(q32_reduce_args)
    if((NOT TARGET q32_imagequant AND WIN32) OR NOT Q32PCX_IMAGEQUANT)
        set(q32_reduce_args --no-quantizer)
    endif()
    q32_tool_test(tool_reduce reduce_test.py ARGS ${q32_reduce_args})
endif()
# Palettes across images: --shared, --save-palette, q32pcx palette.
if(TARGET q32pcx)
    q32_tool_test(tool_palettes palettes_test.py ARGS ${q32_reduce_args})
endif()
