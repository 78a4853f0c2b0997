# End-to-end tests of the tool's PNG reader and writer on hostile and odd files
# (tests/tool/png_test.py): sizes, chunk bombs, failed writes, tRNS, palette indices, pHYs.
if(TARGET q32pcx AND NOT WIN32)
    add_test(NAME tool_png
             COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_LIST_DIR}/png_test.py
                     --tool $<TARGET_FILE:q32pcx> --samples ${CMAKE_SOURCE_DIR}/samples)
endif()
