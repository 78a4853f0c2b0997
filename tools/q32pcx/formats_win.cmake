# The windows lane's GIF, TIFF, JPEG and WebP libraries, cross-built from Debian's source
# packages (scripts/unpack-debian-sources.sh unpacks them; zlib is libz-mingw-w64-dev's),
# static, into the build's codecs/ folder. q32_link_format_libraries(TARGET) links those
# that are there and defines the Q32PCX_WITH_* macros for them; a format whose source is
# missing is refused by name.
include(ExternalProject)
set(Q32PCX_CODEC_SOURCES /usr/local/src/q32pcx CACHE PATH
    "the unpacked sources of giflib, tiff, libjpeg-turbo and libwebp, for the windows lane")
set(q32_codecs ${CMAKE_BINARY_DIR}/codecs)
set(q32_mingw_root /usr/${Q32_MINGW_PREFIX})
set(q32_codec_args -DCMAKE_TOOLCHAIN_FILE=${CMAKE_TOOLCHAIN_FILE} -DCMAKE_BUILD_TYPE=Release
    -DCMAKE_INSTALL_PREFIX=${q32_codecs} -DCMAKE_INSTALL_LIBDIR=lib -DBUILD_SHARED_LIBS=OFF
    -DCMAKE_POSITION_INDEPENDENT_CODE=OFF -DCMAKE_C_FLAGS=-w)
file(MAKE_DIRECTORY ${q32_codecs}/include)
add_library(q32_codecs INTERFACE)
target_include_directories(q32_codecs INTERFACE ${q32_codecs}/include)

# giflib: a handful of C files, built here.
set(q32_gif ${Q32PCX_CODEC_SOURCES}/giflib)
if(EXISTS ${q32_gif}/gif_lib.h)
    add_library(q32_giflib STATIC ${q32_gif}/dgif_lib.c ${q32_gif}/egif_lib.c ${q32_gif}/gifalloc.c
                ${q32_gif}/gif_err.c ${q32_gif}/gif_hash.c ${q32_gif}/openbsd-reallocarray.c)
    set_target_properties(q32_giflib PROPERTIES C_STANDARD 99 COMPILE_OPTIONS "-w")
    target_include_directories(q32_giflib INTERFACE ${q32_gif})
    target_link_libraries(q32_codecs INTERFACE q32_giflib)
    target_compile_definitions(q32_codecs INTERFACE Q32PCX_WITH_GIF)
endif()

# libjpeg-turbo, without its SIMD code (the lane's baseline processor) and TurboJPEG.
set(q32_jpeg ${Q32PCX_CODEC_SOURCES}/libjpeg-turbo)
if(EXISTS ${q32_jpeg}/jpeglib.h)
    # Its installation leaves the static library out on this platform: taken from its build.
    set(q32_jpeg_build ${CMAKE_BINARY_DIR}/codecs-build/libjpeg-turbo)
    ExternalProject_Add(q32_libjpeg SOURCE_DIR ${q32_jpeg} BINARY_DIR ${q32_jpeg_build}
        CMAKE_ARGS ${q32_codec_args} -DENABLE_SHARED=OFF -DENABLE_STATIC=ON -DWITH_SIMD=OFF
                   -DWITH_TURBOJPEG=OFF -DWITH_JAVA=OFF
        BUILD_BYPRODUCTS ${q32_jpeg_build}/libjpeg.a)
    list(APPEND q32_codec_projects q32_libjpeg)
    target_link_libraries(q32_codecs INTERFACE ${q32_jpeg_build}/libjpeg.a)
    target_compile_definitions(q32_codecs INTERFACE Q32PCX_WITH_JPEG)
endif()

# libtiff with the codecs the tool reads (none, PackBits, LZW, Deflate through zlib, CCITT).
set(q32_tiff ${Q32PCX_CODEC_SOURCES}/tiff)
if(EXISTS ${q32_tiff}/libtiff/tiffio.h AND EXISTS ${q32_mingw_root}/lib/libz.a)
    ExternalProject_Add(q32_libtiff SOURCE_DIR ${q32_tiff}
        CMAKE_ARGS ${q32_codec_args} -Dtiff-tools=OFF -Dtiff-tests=OFF -Dtiff-contrib=OFF -Dtiff-docs=OFF
                   -Dcxx=OFF -Djpeg=OFF -Dold-jpeg=OFF -Djbig=OFF -Dlerc=OFF -Dlzma=OFF -Dzstd=OFF
                   -Dwebp=OFF -Dlibdeflate=OFF -Dpixarlog=OFF -Dzlib=ON
                   -DZLIB_LIBRARY=${q32_mingw_root}/lib/libz.a -DZLIB_INCLUDE_DIR=${q32_mingw_root}/include
        BUILD_BYPRODUCTS ${q32_codecs}/lib/libtiff.a)
    list(APPEND q32_codec_projects q32_libtiff)
    target_link_libraries(q32_codecs INTERFACE ${q32_codecs}/lib/libtiff.a ${q32_mingw_root}/lib/libz.a)
    target_compile_definitions(q32_codecs INTERFACE Q32PCX_WITH_TIFF)
else()
    message(WARNING "windows lane without TIFF: needs the tiff source (scripts/unpack-debian-sources.sh) "
                    "and ${q32_mingw_root}/lib/libz.a (libz-mingw-w64-dev)")
endif()

# libwebp and its demuxer (an animation's first frame), without SIMD and the tools.
set(q32_webp ${Q32PCX_CODEC_SOURCES}/libwebp)
if(EXISTS ${q32_webp}/src/webp/decode.h)
    ExternalProject_Add(q32_libwebp SOURCE_DIR ${q32_webp}
        CMAKE_ARGS ${q32_codec_args} -DWEBP_ENABLE_SIMD=OFF -DWEBP_BUILD_ANIM_UTILS=OFF -DWEBP_BUILD_CWEBP=OFF
                   -DWEBP_BUILD_DWEBP=OFF -DWEBP_BUILD_GIF2WEBP=OFF -DWEBP_BUILD_IMG2WEBP=OFF
                   -DWEBP_BUILD_VWEBP=OFF -DWEBP_BUILD_WEBPINFO=OFF -DWEBP_BUILD_WEBPMUX=OFF
                   -DWEBP_BUILD_EXTRAS=OFF -DWEBP_BUILD_LIBWEBPMUX=OFF
        BUILD_BYPRODUCTS ${q32_codecs}/lib/libwebpdemux.a ${q32_codecs}/lib/libwebp.a)
    list(APPEND q32_codec_projects q32_libwebp)
    target_link_libraries(q32_codecs INTERFACE ${q32_codecs}/lib/libwebpdemux.a ${q32_codecs}/lib/libwebp.a)
    target_compile_definitions(q32_codecs INTERFACE Q32PCX_WITH_WEBP)
endif()

# (A build-time dependency of each project's own: the libraries are files it makes.)
set(q32_codec_projects ${q32_codec_projects} CACHE INTERNAL "")
function(q32_link_format_libraries target)
    target_link_libraries(${target} PRIVATE q32_codecs)
    if(q32_codec_projects)
        add_dependencies(${target} ${q32_codec_projects})
    endif()
endfunction()
