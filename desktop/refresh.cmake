# The desktop's caches after an install or an uninstall, in the install script's own
# variables (CMAKE_INSTALL_PREFIX at install time, DESTDIR from the environment) and the
# Q32_* the install rule sets. Installing to the system (PREFIX /usr or /usr/local and no
# DESTDIR) runs the commands; under DESTDIR they are printed for the package's scripts,
# and a private prefix gets the commands and variables that make its files seen.
function(q32_refresh_desktop_caches what)
    set(prefix "${CMAKE_INSTALL_PREFIX}")
    if(NOT prefix STREQUAL Q32_CONFIGURED_PREFIX)
        message(WARNING "the desktop front ends were built to load ${Q32_CONFIGURED_PREFIX}/lib/q32pcx/Q32PCX.FIO, "
                        "not ${prefix}/lib/q32pcx/Q32PCX.FIO: install with make install PREFIX=${prefix}, "
                        "which configures the build for that prefix")
    endif()
    set(loader "${prefix}/${Q32_PIXBUF_LOADERS}/libpixbufloader-q32pcx.so")
    set(mime_update update-mime-database "${prefix}/share/mime")
    if(prefix STREQUAL "/usr")
        set(loaders_update "${Q32_QUERY_LOADERS}" --update-cache)
    else()
        # gdk-pixbuf scans its own folder only: the cache names the system's loaders and ours.
        file(GLOB system_loaders "${Q32_PIXBUF_MODULEDIR}/*.so")
        list(REMOVE_ITEM system_loaders "${loader}")
        if(what STREQUAL installed)
            list(APPEND system_loaders "${loader}")
        endif()
        set(loaders_update "${Q32_QUERY_LOADERS}" --update-cache ${system_loaders})
    endif()
    if(prefix STREQUAL "/usr" OR prefix STREQUAL "/usr/local")
        foreach(command mime_update loaders_update)
            string(JOIN " " shown ${${command}})
            if(NOT "$ENV{DESTDIR}" STREQUAL "")
                message(STATUS "Under DESTDIR the caches are not refreshed; on the system, run: ${shown}")
                continue()
            endif()
            message(STATUS "Running: ${shown}")
            execute_process(COMMAND ${${command}} RESULT_VARIABLE failed)
            if(failed)
                message(WARNING "${shown} failed (${failed})")
            endif()
        endforeach()
        return()
    endif()
    # A private prefix: programs are told where to look.
    string(JOIN " " mime_shown ${mime_update})
    set(cache "${prefix}/lib/q32pcx/loaders.cache")
    string(JOIN " " private_loaders "${Q32_QUERY_LOADERS}" "${Q32_PIXBUF_MODULEDIR}/*.so" "${loader}")
    message(STATUS "The desktop's caches are not refreshed for a private prefix (${prefix}). "
                   "Where the files end up, run:\n"
                   "  ${mime_shown}\n"
                   "  ${private_loaders} > ${cache}\n"
                   "and give programs the folders: XDG_DATA_DIRS=${prefix}/share:\$XDG_DATA_DIRS "
                   "GDK_PIXBUF_MODULE_FILE=${cache} PYTHONPATH=${prefix}/${Q32_PYTHON_PACKAGES}")
endfunction()
