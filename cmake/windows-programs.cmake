# What the Windows build makes beside the libraries: the tools as Windows
# programs, and their tests under Wine, which compare each program's
# output with the Linux build's (STICHEL_LINUX_BUILD) on the same files.
foreach(tool Stichel stichel-svg stichel-png stichel-info stichel-json stichel-pack
        stichel-gallery)
  stichel_windows_program(${tool})
endforeach()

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
