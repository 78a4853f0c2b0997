# `make install`: the desktop's files under PREFIX, at the places the system's own
# libraries look (natively): the gdk-pixbuf loader in gdk-pixbuf's module folder, the
# MIME package, the thumbnailer entry, the Pillow plugin's package. The folders come from
# gdk-pixbuf's pkg-config file and /usr/bin/python3's sysconfig, relative to their prefix.
pkg_get_variable(Q32_PIXBUF_PREFIX gdk-pixbuf-2.0 prefix)
pkg_get_variable(Q32_PIXBUF_MODULEDIR gdk-pixbuf-2.0 gdk_pixbuf_moduledir)
pkg_get_variable(Q32_QUERY_LOADERS gdk-pixbuf-2.0 gdk_pixbuf_query_loaders)
file(RELATIVE_PATH Q32_PIXBUF_LOADERS ${Q32_PIXBUF_PREFIX} ${Q32_PIXBUF_MODULEDIR})
execute_process(
    COMMAND /usr/bin/python3 -c
            "import os, sysconfig as s; n = 'deb_system' if 'deb_system' in s.get_scheme_names() else 'posix_prefix'; print(os.path.relpath(s.get_path('purelib', n, {'base': '/P', 'platbase': '/P'}), '/P'))"
    OUTPUT_VARIABLE Q32_PYTHON_PACKAGES OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE q32_python_found)
if(NOT q32_python_found EQUAL 0 OR Q32_PYTHON_PACKAGES STREQUAL "")
    set(Q32_PYTHON_PACKAGES lib/python3/dist-packages)
endif()

install(TARGETS q32hostlock LIBRARY DESTINATION lib/q32pcx)
install(TARGETS pixbufloader-q32pcx_installed LIBRARY DESTINATION ${Q32_PIXBUF_LOADERS})
install(FILES ${CMAKE_CURRENT_LIST_DIR}/share/q32pcx.xml DESTINATION share/mime/packages)
install(FILES ${CMAKE_CURRENT_LIST_DIR}/share/q32pcx.thumbnailer DESTINATION share/thumbnailers)
install(FILES ${CMAKE_CURRENT_LIST_DIR}/pillow/q32pcx/__init__.py ${CMAKE_CURRENT_LIST_DIR}/pillow/q32pcx/pillow.py
        DESTINATION ${Q32_PYTHON_PACKAGES}/q32pcx)
install(TARGETS q32pcx_pillow_installed LIBRARY DESTINATION ${Q32_PYTHON_PACKAGES}/q32pcx)

# The caches, refreshed only when installing to the system (PREFIX /usr or /usr/local, no
# DESTDIR); otherwise the commands are printed, for the package's scripts or the user.
configure_file(${CMAKE_CURRENT_LIST_DIR}/refresh-settings.cmake.in
               ${CMAKE_BINARY_DIR}/desktop-refresh-settings.cmake @ONLY)
install(CODE "
include(\"${CMAKE_BINARY_DIR}/desktop-refresh-settings.cmake\")
include(\"${CMAKE_CURRENT_LIST_DIR}/refresh.cmake\")
q32_refresh_desktop_caches(installed)
")
# For the install test (tests/desktop).
set(Q32_PIXBUF_LOADERS ${Q32_PIXBUF_LOADERS} CACHE INTERNAL "gdk-pixbuf's module folder, relative to the prefix")
set(Q32_PYTHON_PACKAGES ${Q32_PYTHON_PACKAGES} CACHE INTERNAL "Python's package folder, relative to the prefix")
