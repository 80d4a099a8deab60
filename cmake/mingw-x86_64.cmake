# Cross build for Windows with MinGW-w64, 64-bit.
set(CMAKE_SYSTEM_PROCESSOR AMD64)
set(DDSDIAL_MINGW_TRIPLE x86_64-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-common.cmake)
