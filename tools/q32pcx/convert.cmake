# What the convert command needs beyond the host: libpng natively. The windows lane
# has no cross-built libpng, so there the tool converts PCX and PNM only.
find_package(Threads REQUIRED)
target_link_libraries(q32pcx PRIVATE Threads::Threads)
if(NOT WIN32)
    find_package(PNG REQUIRED)
    target_link_libraries(q32pcx PRIVATE PNG::PNG)
    target_compile_definitions(q32pcx PRIVATE Q32PCX_WITH_PNG)
endif()
