# Cross-builds the tools as 64-bit Windows programs with Debian's
# mingw-w64 (g++-mingw-w64-x86-64-posix, whose C++ library has threads):
#
#   cmake -S . -B build-windows -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(stichel_mingw x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${stichel_mingw}-gcc-posix)
set(CMAKE_CXX_COMPILER ${stichel_mingw}-g++-posix)
set(CMAKE_RC_COMPILER ${stichel_mingw}-windres)
# Libraries and headers of the target only; the build's own programs from
# the machine's.
set(CMAKE_FIND_ROOT_PATH /usr/${stichel_mingw})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
