# libimagequant for `convert --colors` and `--palette`. It is GPL-3.0-or-later, so it is
# linked into the tool only: never into the module or the support library. Natively it
# is Debian's libimagequant-dev; the windows lane builds it from Debian's source
# package, which scripts/install-deps.sh unpacks. Without it both options say they are
# unavailable.
option(Q32PCX_IMAGEQUANT "Link libimagequant (GPL-3.0-or-later) into the q32pcx tool" ON)
set(Q32PCX_IMAGEQUANT_SOURCE /usr/local/src/q32pcx/libimagequant CACHE PATH
    "libimagequant's unpacked source, for the windows lane")
# What links the quantizer in: the tool and the tests of its rooms.
add_library(q32pcx_quantizer INTERFACE)
target_link_libraries(q32pcx PRIVATE q32pcx_quantizer)
if(Q32PCX_IMAGEQUANT)
    if(NOT WIN32)
        find_package(PkgConfig REQUIRED)
        pkg_check_modules(IMAGEQUANT REQUIRED IMPORTED_TARGET imagequant)
        target_link_libraries(q32pcx_quantizer INTERFACE PkgConfig::IMAGEQUANT)
        target_compile_definitions(q32pcx_quantizer INTERFACE Q32PCX_WITH_IMAGEQUANT)
    elseif(EXISTS ${Q32PCX_IMAGEQUANT_SOURCE}/libimagequant.c)
        # Not ours: its own warning set, not -Werror; no OpenMP, no SSE beyond the
        # lane's baseline.
        set(q32_liq ${Q32PCX_IMAGEQUANT_SOURCE})
        add_library(q32_imagequant STATIC ${q32_liq}/libimagequant.c ${q32_liq}/blur.c
                    ${q32_liq}/kmeans.c ${q32_liq}/mediancut.c ${q32_liq}/mempool.c
                    ${q32_liq}/nearest.c ${q32_liq}/pam.c)
        set_target_properties(q32_imagequant PROPERTIES C_STANDARD 99 COMPILE_OPTIONS "-w")
        target_compile_definitions(q32_imagequant PRIVATE NDEBUG)
        target_include_directories(q32_imagequant INTERFACE ${q32_liq})
        target_link_libraries(q32pcx_quantizer INTERFACE q32_imagequant)
        target_compile_definitions(q32pcx_quantizer INTERFACE Q32PCX_WITH_IMAGEQUANT)
    else()
        message(STATUS "libimagequant's source is not in ${Q32PCX_IMAGEQUANT_SOURCE}: "
                       "q32pcx.exe is built without --colors and --palette")
    endif()
endif()
