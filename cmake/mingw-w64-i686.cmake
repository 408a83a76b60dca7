# Cross-building for 32-bit Windows (x86) with Debian's MinGW-w64 (its runtime: see
# MingwRuntime.cmake).
set(CMAKE_SYSTEM_PROCESSOR i686)
set(PICKUP_MINGW_TRIPLE i686-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64.cmake)
