# End-to-end tests of the batches of `q32pcx convert` (-r, -j, progress, summary,
# signals, the reasons of failed writes). In the windows lane the same test drives
# q32pcx.exe under Wine, PNG included; what needs processes of the tool's own is native.
if(TARGET q32pcx)
    q32_tool_test(tool_batch batch_test.py)
endif()
