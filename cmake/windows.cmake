# The Windows build (make windows): the same sources as the Linux build's,
# with src/windows in place of what differs. POSIX's calls that the
# sources make are put in place by src/windows/posix, included before
# every source, and a library of their making that every target links.
set(stichel_folder_identity src/windows/folder_identity.cpp)
set(stichel_ending_signals src/windows/ending_signals.cpp)

add_compile_definitions(_FILE_OFFSET_BITS=64 WIN32_LEAN_AND_MEAN NOMINMAX _WIN32_WINNT=0x0A00)
include_directories(BEFORE SYSTEM ${CMAKE_SOURCE_DIR}/src/windows/posix)
add_compile_options(-include ${CMAKE_SOURCE_DIR}/src/windows/posix/posix_on_windows.h)
stichel_layer(windows src/windows/posix_on_windows.cpp src/windows/folder_listing.cpp
  src/windows/wide_text.cpp)
link_libraries(stichel_windows)

# Each program's manifest (src/windows/program.manifest): UTF-8 as its code
# page, so that arguments and paths with any character arrive whole.
enable_language(RC)
# Its standard descriptors in binary (src/windows/binary_streams.cpp).
function(stichel_windows_program target)
  target_sources(${target} PRIVATE ${CMAKE_SOURCE_DIR}/src/windows/program.rc
                 ${CMAKE_SOURCE_DIR}/src/windows/binary_streams.cpp)
endfunction()
