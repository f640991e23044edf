# Cross-building for 64-bit Windows with Debian's MinGW-w64 compilers:
#   cmake -S . -B build-windows -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake
# The POSIX-threads variant of the compilers, because the cores use
# std::thread. Without the board's libraries (TAVRIK_WINDOWS_PREFIX) the
# runtime is linked statically, so each .exe runs alone (under Wine here, or
# copied to a Windows machine) without MinGW's DLLs; with them, the board
# shares with Qt's DLLs the one C++ runtime that ships beside them.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(TAVRIK_MINGW_TARGET x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${TAVRIK_MINGW_TARGET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${TAVRIK_MINGW_TARGET}-g++-posix)
set(CMAKE_RC_COMPILER ${TAVRIK_MINGW_TARGET}-windres)

# Libraries, headers and CMake packages come from the MinGW tree only; the
# build machine's Linux libraries (its Qt, SDL2, libsndfile) must not be found.
set(CMAKE_FIND_ROOT_PATH /usr/${TAVRIK_MINGW_TARGET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
set(ENV{PKG_CONFIG_LIBDIR} /usr/${TAVRIK_MINGW_TARGET}/lib/pkgconfig)
set(ENV{PKG_CONFIG_PATH} "")

if(NOT TAVRIK_WINDOWS_PREFIX)
  set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
endif()

# ctest and test discovery run the .exe files under Wine, through a script
# that keeps Wine's own helper processes off ctest's output pipe.
find_program(TAVRIK_WINE wine REQUIRED)
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/run-under-wine.sh)
