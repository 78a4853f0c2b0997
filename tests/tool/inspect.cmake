# End-to-end tests of `q32pcx info` and `q32pcx show` and of the tool's conventions:
# the built tool run as a user runs it, on the read fixtures and samples/, checked
# against the test's own reading of the PCX headers. Native lane: the terminal test
# needs a pseudo-terminal.
if(TARGET q32pcx AND NOT WIN32)
    add_test(NAME tool_inspect
             COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_LIST_DIR}/inspect_test.py
                     --tool $<TARGET_FILE:q32pcx> --fixtures ${CMAKE_SOURCE_DIR}/tests/fixtures/read
                     --samples ${CMAKE_SOURCE_DIR}/samples)
endif()
# The windows lane's tool under Wine: identification, the dialog's texts read from the
# real dialog, and the JSON of a file turned down.
if(TARGET q32pcx AND WIN32)
    add_test(NAME tool_inspect_win
             COMMAND q32pcx info --json Z:${CMAKE_SOURCE_DIR}/samples/netpbm-200colors-8bit.pcx)
    set_tests_properties(tool_inspect_win PROPERTIES PASS_REGULAR_EXPRESSION
        "\"paletteEntries\": 256,.*\"pcxType\": 4,.*\"dataType\": \"Index.+ 256 couleurs \\(8 bits\\)\",.*\"format\": \"PC Paintbrush\"")
    add_test(NAME tool_inspect_win_refused
             COMMAND q32pcx info --json Z:${CMAKE_SOURCE_DIR}/tests/fixtures/read/nb-c4-13x7.pcx)
    set_tests_properties(tool_inspect_win_refused PROPERTIES WILL_FAIL TRUE)
    add_test(NAME tool_inspect_win_refused_context
             COMMAND q32pcx info --json Z:${CMAKE_SOURCE_DIR}/tests/fixtures/read/nb-c4-13x7.pcx)
    set_tests_properties(tool_inspect_win_refused_context PROPERTIES PASS_REGULAR_EXPRESSION
        "\"context\": \"821/1/5\",")
    # One array for all the files, each object with its resolution in dots per inch.
    add_test(NAME tool_inspect_win_array
             COMMAND q32pcx info --json Z:${CMAKE_SOURCE_DIR}/samples/netpbm-bw-1bit.pcx
                     Z:${CMAKE_SOURCE_DIR}/samples/pillow-rgb-24bit.pcx)
    set_tests_properties(tool_inspect_win_array PROPERTIES PASS_REGULAR_EXPRESSION
        "^\\[\r?\n  {\r?\n    \"file\": \"[^\"]*netpbm-bw-1bit.pcx\",.*\"xDpi\": 45,\r?\n    \"yDpi\": 23,.*\r?\n  },\r?\n  {\r?\n    \"file\": \"[^\"]*pillow-rgb-24bit.pcx\",.*\"xDpi\": 100,.*\r?\n  }\r?\n]\r?\n$")
endif()
# The same tool where no window can be created (Wine without a display): info describes
# the files without the dialog's texts, convert works, show says why it cannot.
if(TARGET q32pcx AND WIN32)
    add_test(NAME tool_no_window_win
             COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_LIST_DIR}/no_window_test.py
                     --tool $<TARGET_FILE:q32pcx> --fixtures ${CMAKE_SOURCE_DIR}/tests/fixtures/read
                     --samples ${CMAKE_SOURCE_DIR}/samples
                     --runner-arg=${CMAKE_SOURCE_DIR}/scripts/wine-run.sh
                     --runner-arg=--prefix --runner-arg=${CMAKE_BINARY_DIR}/wineprefix)
endif()
# show without a terminal under Wine: the real dialog, read by the host's hook, once
# for each file, stepping on with "Suiv." as the module's flags allow.
if(TARGET q32pcx AND WIN32)
    add_test(NAME tool_show_win
             COMMAND q32pcx show Z:${CMAKE_SOURCE_DIR}/samples/netpbm-bw-1bit.pcx
                     Z:${CMAKE_SOURCE_DIR}/samples/netpbm-rgb-24bit.pcx)
    set_tests_properties(tool_show_win PROPERTIES PASS_REGULAR_EXPRESSION
        "netpbm-bw-1bit.pcx.*Noir et blanc.*\\( Pr..c\\. \\).*\\[ Suiv\\. \\].*netpbm-rgb-24bit.pcx.*\\[ Pr..c\\. \\].*\\( Suiv\\. \\)")
endif()
# q32pcx view: natively on a pseudo-terminal, its escapes read back and compared with a
# downscale; in the windows lane one smoke test that the tool draws blocks under Wine.
if(TARGET q32pcx)
    q32_tool_test(tool_view view_test.py)
endif()
# Failures as people read them, and info --brief, in both lanes.
if(TARGET q32pcx)
    q32_tool_test(tool_messages messages_test.py)
endif()
