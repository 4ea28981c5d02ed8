# Cross-compiling for 64-bit Windows with Debian's MinGW-w64 (the POSIX-threads flavour, for
# std::thread). scripts/test-windows passes MONITOR_WIN_DEPS, the folder scripts/windows-deps
# fills with libpq, libcurl, Qt and GoogleTest built for Windows.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)

set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32 ${MONITOR_WIN_DEPS})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The GCC runtime and winpthread go into each exe, so Wine and a store's computer need no
# MinGW DLLs beside it.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
# ctest runs the test programs under Wine.
find_program(MONITOR_WINE NAMES wine)
if(MONITOR_WINE)
    set(CMAKE_CROSSCOMPILING_EMULATOR ${MONITOR_WINE})
endif()
