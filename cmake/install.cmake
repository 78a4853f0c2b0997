# `make install PREFIX=...`: the tool in PREFIX/bin, the module and the libraries it
# needs in PREFIX/lib/q32pcx, where the installed tool looks for it (from any
# directory: it goes from its own path, not the working directory). Native lane only.
if(NOT WIN32)
    include(GNUInstallDirs)
    set(Q32_INSTALL_LIB lib/q32pcx)
    install(TARGETS q32pcx RUNTIME DESTINATION bin)
    install(TARGETS q32pcx_module q32misc q32platform LIBRARY DESTINATION ${Q32_INSTALL_LIB})
    # The man page and completions written from the option table, where man and the
    # shells look for them.
    foreach(place man/man1 bash-completion/completions zsh/site-functions fish/vendor_completions.d)
        install(DIRECTORY ${CMAKE_BINARY_DIR}/share/${place}/ DESTINATION share/${place})
    endforeach()
    # The libraries and the module find each other beside themselves ($ORIGIN, as built);
    # the tool finds them beside itself in the build tree and in ../lib/q32pcx installed,
    # where the installed copy keeps only the second.
    set(q32_tool_rpath "$ORIGIN/../${Q32_INSTALL_LIB}")
    set_target_properties(q32pcx PROPERTIES INSTALL_RPATH "$ORIGIN:${q32_tool_rpath}")
    install(CODE "file(RPATH_CHANGE FILE \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/bin/q32pcx\"
                       OLD_RPATH \"$ORIGIN:${q32_tool_rpath}\" NEW_RPATH \"${q32_tool_rpath}\")")
endif()
