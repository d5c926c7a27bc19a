# Read after the platform's rules by the MinGW-w64 toolchain (mingw-w64.cmake).
set(CMAKE_FIND_LIBRARY_SUFFIXES .a)
