# The tool's rooms and the arrows between them: a check of the sources, run once, in
# the native lane.
if(NOT WIN32)
    add_test(NAME tool_rooms COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_LIST_DIR}/rooms_test.py)
endif()
