# The tool's standard streams and where it loads its module from, run as a user runs
# it: failed and closed standard output, closed standard input, a module named without
# a folder, and in the windows lane the folders the module's libraries come from.
if(TARGET q32pcx)
    foreach(q32_name streams loading)
        set(q32_test ${Python3_EXECUTABLE} ${CMAKE_CURRENT_LIST_DIR}/${q32_name}_test.py
            --tool $<TARGET_FILE:q32pcx> --samples ${CMAKE_SOURCE_DIR}/samples)
        if(WIN32)
            add_test(NAME tool_${q32_name}
                     COMMAND ${q32_test} --runner-arg=${CMAKE_SOURCE_DIR}/scripts/wine-run.sh
                             --runner-arg=--prefix --runner-arg=${CMAKE_BINARY_DIR}/wineprefix)
        else()
            add_test(NAME tool_${q32_name} COMMAND ${q32_test})
        endif()
    endforeach()
endif()
