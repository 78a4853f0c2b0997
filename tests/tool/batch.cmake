# End-to-end tests of the batches of `q32pcx convert` (-r, -j, progress, summary,
# signals, the reasons of failed writes). In the windows lane the same test drives
# q32pcx.exe under Wine, PNG included; what needs processes of the tool's own is native.
if(TARGET q32pcx)
    q32_tool_test(tool_batch batch_test.py)
endif()
# The records of its jobs a worker is handed on Windows, round trip and hostile bytes
# (both lanes: the Windows one is where they are used).
add_executable(q32_job_records_test ${CMAKE_CURRENT_LIST_DIR}/job_records_test.cpp
               ${CMAKE_SOURCE_DIR}/tools/q32pcx/convert/job_records.cpp)
target_link_libraries(q32_job_records_test PRIVATE GTest::gtest_main)
if(WIN32)
    target_link_options(q32_job_records_test PRIVATE -static -static-libgcc -static-libstdc++)
endif()
add_test(NAME job_records COMMAND q32_job_records_test)
