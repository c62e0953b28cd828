# What the Windows build makes beside the libraries: the tools as Windows
# programs, and their tests under Wine, which compare each program's
# output with the Linux build's (STICHEL_LINUX_BUILD) on the same files.
foreach(tool Stichel stichel-svg stichel-png stichel-info stichel-json stichel-pack
        stichel-gallery)
  stichel_windows_program(${tool})
endforeach()

# The thumbnail handler, a COM in-process server for Explorer: the
# designs' pictures by stichel-png's painter. Linked statically, as the
# programs are, so that it needs no DLL of the compiler's.
add_library(stichel-thumbnail SHARED
  src/windows/thumbnail/design_thumbnail.cpp
  src/windows/thumbnail/handler_registration.cpp
  src/windows/thumbnail/thumbnail_provider.cpp
  src/windows/thumbnail/thumbnail_server.cpp
  src/windows/thumbnail/stichel-thumbnail.def)
set_target_properties(stichel-thumbnail PROPERTIES PREFIX "")
target_link_libraries(stichel-thumbnail PRIVATE stichel_paint ole32 uuid shell32 advapi32 gdi32)
target_link_options(stichel-thumbnail PRIVATE ${stichel_link_options})

set(STICHEL_LINUX_BUILD ${CMAKE_SOURCE_DIR}/build CACHE PATH
    "The Linux build whose tools the Windows programs are compared with")
enable_testing()
# One Wine prefix for all the tests, made first, in the build folder.
add_test(NAME wine_prefix.setup
         COMMAND bash ${CMAKE_SOURCE_DIR}/tests/windows/wine_prefix.sh setup ${CMAKE_BINARY_DIR})
add_test(NAME wine_prefix.cleanup
         COMMAND bash ${CMAKE_SOURCE_DIR}/tests/windows/wine_prefix.sh cleanup ${CMAKE_BINARY_DIR})
set_tests_properties(wine_prefix.setup PROPERTIES FIXTURES_SETUP wine_prefix SKIP_RETURN_CODE 77)
set_tests_properties(wine_prefix.cleanup PROPERTIES FIXTURES_CLEANUP wine_prefix
                     SKIP_RETURN_CODE 77)
add_test(NAME windows.same_output
         COMMAND bash ${CMAKE_SOURCE_DIR}/tests/windows/same_output_test.sh ${CMAKE_SOURCE_DIR}
                 ${STICHEL_LINUX_BUILD} ${CMAKE_BINARY_DIR})
set_tests_properties(windows.same_output PROPERTIES FIXTURES_REQUIRED wine_prefix
                     SKIP_RETURN_CODE 77)

# The test host that asks for thumbnails as Explorer does.
add_executable(thumbnail_host tests/windows/thumbnail_host.cpp)
stichel_windows_program(thumbnail_host)
target_include_directories(thumbnail_host PRIVATE ${CMAKE_SOURCE_DIR}/src)
target_link_libraries(thumbnail_host PRIVATE ZLIB::ZLIB ole32 uuid shlwapi gdi32 user32 advapi32)
target_link_options(thumbnail_host PRIVATE ${stichel_link_options})
add_test(NAME windows.thumbnail_handler
         COMMAND bash ${CMAKE_SOURCE_DIR}/tests/windows/thumbnail_test.sh ${CMAKE_SOURCE_DIR}
                 ${STICHEL_LINUX_BUILD} ${CMAKE_BINARY_DIR})
set_tests_properties(windows.thumbnail_handler PROPERTIES FIXTURES_REQUIRED wine_prefix
                     SKIP_RETURN_CODE 77)

# The archive, stichel-VERSION-windows-x64.zip: the programs, the handler,
# the manuals as HTML, the web page (make web) and INSTALL.txt.
set(STICHEL_WEB_PAGE ${CMAKE_SOURCE_DIR}/build-web/stichel.html CACHE FILEPATH
    "The web page that the Windows archive holds (make web)")
set(stichel_archive stichel-${PROJECT_VERSION}-windows-x64)
set(stichel_archive_parts ${CMAKE_SOURCE_DIR}/cmake/windows-archive.sh ${CMAKE_SOURCE_DIR}/LICENSE
    ${CMAKE_BINARY_DIR}/INSTALL.txt ${STICHEL_WEB_PAGE})
configure_file(src/windows/INSTALL.txt ${CMAKE_BINARY_DIR}/INSTALL.txt @ONLY)
foreach(tool Stichel stichel-svg stichel-png stichel-info stichel-json stichel-pack
        stichel-gallery)
  configure_file(man/${tool}.1.in ${CMAKE_BINARY_DIR}/man/${tool}.1 @ONLY)
  list(APPEND stichel_archive_parts ${tool} ${CMAKE_BINARY_DIR}/man/${tool}.1)
endforeach()
add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/${stichel_archive}.zip
  COMMAND bash ${CMAKE_SOURCE_DIR}/cmake/windows-archive.sh ${CMAKE_BINARY_DIR} ${stichel_archive}
          ${STICHEL_WEB_PAGE} ${CMAKE_SOURCE_DIR}
  DEPENDS ${stichel_archive_parts} stichel-thumbnail
  VERBATIM)
add_custom_target(windows_archive ALL DEPENDS ${CMAKE_BINARY_DIR}/${stichel_archive}.zip)
add_test(NAME windows.archive
         COMMAND bash ${CMAKE_SOURCE_DIR}/tests/windows/archive_test.sh
                 ${CMAKE_BINARY_DIR}/${stichel_archive}.zip ${stichel_archive})
