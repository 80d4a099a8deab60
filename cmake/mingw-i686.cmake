# Cross build for Windows with MinGW-w64, 32-bit: the platform the program was made for.
set(CMAKE_SYSTEM_PROCESSOR x86)
set(DDSDIAL_MINGW_TRIPLE i686-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-common.cmake)
