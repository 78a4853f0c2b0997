# End-to-end tests of `q32pcx convert`: the built tool against samples/ and small
# generated files, checked with the test's own PNM and PNG decoders. In the windows
# lane the same test drives q32pcx.exe under Wine (PNG through the platform's codec).
if(TARGET q32pcx)
    q32_tool_test(tool_convert convert_test.py)
    # Where outputs go and how a run that cannot finish ends, with Windows' own rules in
    # the windows lane.
    q32_tool_test(tool_convert_outputs convert_outputs_test.py)
endif()
# The command line's habits, as one table of command lines, in both lanes.
if(TARGET q32pcx)
    q32_tool_test(tool_options options_test.py)
endif()
