# Cross build for Windows with Debian's mingw-w64 (posix threads, for
# std::thread), included by the toolchain file of each architecture after it
# has set TAVRIN_WINDOWS_TRIPLE and TAVRIN_WINDOWS_PROCESSOR.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_VERSION 6.1)
set(CMAKE_SYSTEM_PROCESSOR ${TAVRIN_WINDOWS_PROCESSOR})
set(CMAKE_C_COMPILER ${TAVRIN_WINDOWS_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${TAVRIN_WINDOWS_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${TAVRIN_WINDOWS_TRIPLE}-windres)

# Libraries and headers come from the compiler's own root and from the
# third-party code scripts/windeps cross-builds from Debian's sources; programs
# (pkg-config, the generators) from the machine.
get_filename_component(tavrin_source ${CMAKE_CURRENT_LIST_DIR}/.. ABSOLUTE)
set(TAVRIN_WINDEPS ${tavrin_source}/build/windeps/${TAVRIN_WINDOWS_TRIPLE})
set(CMAKE_FIND_ROOT_PATH /usr/${TAVRIN_WINDOWS_TRIPLE} ${TAVRIN_WINDEPS})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# One file per program: the C and C++ runtimes and winpthreads linked in, so
# that the programs run from a folder with no DLL beside them.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
