# Cross-builds for 64-bit Windows with Debian's MinGW-w64 compilers
# (g++-mingw-w64-x86-64-posix) and runs what was built under Wine (wine64):
#   cmake -S . -B build-win -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake
#   cmake --build build-win && ctest --test-dir build-win
# The programs are linked statically, so an .exe needs no DLL beside it.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(PRJGEN_MINGW x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${PRJGEN_MINGW}-gcc-posix)
set(CMAKE_CXX_COMPILER ${PRJGEN_MINGW}-g++-posix)
set(CMAKE_RC_COMPILER ${PRJGEN_MINGW}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${PRJGEN_MINGW})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")

# Every test runs under Wine, in a Wine prefix of the build tree's own (made
# by the first run that needs it) and without Wine's debugging chatter.
set(PRJGEN_WINE /usr/lib/wine/wine64 CACHE FILEPATH "The Wine loader that runs the Windows programs")
set(PRJGEN_WINEPREFIX ${CMAKE_BINARY_DIR}/wineprefix)
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/wine-run.sh ${PRJGEN_WINEPREFIX} ${PRJGEN_WINE})
