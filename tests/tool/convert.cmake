# End-to-end tests of `q32pcx convert`: the built tool against samples/ and small
# generated files, checked with the test's own PNM and PNG decoders. Native lane only
# (the tool under test is the Linux build with PNG).
if(TARGET q32pcx AND NOT WIN32)
    find_package(Python3 COMPONENTS Interpreter REQUIRED)
    add_test(NAME tool_convert
             COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_LIST_DIR}/convert_test.py
                     --tool $<TARGET_FILE:q32pcx> --samples ${CMAKE_SOURCE_DIR}/samples)
endif()
