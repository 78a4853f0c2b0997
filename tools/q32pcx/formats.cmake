# The libraries of the GIF, TIFF, JPEG and WebP codecs, found once for the tool and its
# fuzz targets: q32_link_format_libraries(TARGET) links them and defines the
# Q32PCX_WITH_* macros the sources test.
find_package(GIF REQUIRED)
find_package(TIFF REQUIRED)
find_package(JPEG REQUIRED)
find_package(PkgConfig REQUIRED)
pkg_check_modules(Q32_WEBP REQUIRED IMPORTED_TARGET libwebp libwebpdemux)

function(q32_link_format_libraries target)
    target_link_libraries(${target} PRIVATE GIF::GIF TIFF::TIFF JPEG::JPEG PkgConfig::Q32_WEBP)
    target_compile_definitions(${target} PRIVATE Q32PCX_WITH_GIF Q32PCX_WITH_TIFF Q32PCX_WITH_JPEG
                               Q32PCX_WITH_WEBP)
endfunction()
