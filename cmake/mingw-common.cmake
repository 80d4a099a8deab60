# What both MinGW-w64 cross builds share; the toolchain file of each width
# sets DDSDIAL_MINGW_TRIPLE and CMAKE_SYSTEM_PROCESSOR and includes this.
# The -posix compilers: the default ones come with the win32 thread model and
# have no std::thread. Everything is linked statically so that an .exe runs
# under Wine or on a bare Windows without the MinGW runtime DLLs beside it.
set(CMAKE_SYSTEM_NAME Windows)

set(CMAKE_C_COMPILER ${DDSDIAL_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${DDSDIAL_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${DDSDIAL_MINGW_TRIPLE}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${DDSDIAL_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

# Test binaries are run under Wine (scripts/wine-test.sh sets up the prefix).
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/../scripts/wine-run.sh)
