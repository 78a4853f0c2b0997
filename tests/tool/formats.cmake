# End-to-end tests of the BMP, TGA, GIF, TIFF, JPEG and WebP readers and writers against
# files the peers write and the peers' decodes (tests/tool/formats_test.py). In the
# windows lane the same test drives q32pcx.exe under Wine: BMP and TGA are the tool's own
# code there too; the formats whose libraries that build lacks are refused by name.
if(TARGET q32pcx)
    set(Q32_FORMATS_TEST ${Python3_EXECUTABLE} ${CMAKE_CURRENT_LIST_DIR}/formats_test.py
        --tool $<TARGET_FILE:q32pcx>)
    if(WIN32)
        add_test(NAME tool_formats
                 COMMAND ${Q32_FORMATS_TEST} --lane windows
                         --runner-arg=${CMAKE_SOURCE_DIR}/scripts/wine-run.sh
                         --runner-arg=--prefix --runner-arg=${CMAKE_BINARY_DIR}/wineprefix)
    else()
        add_test(NAME tool_formats COMMAND ${Q32_FORMATS_TEST} --lane native)
    endif()
endif()
