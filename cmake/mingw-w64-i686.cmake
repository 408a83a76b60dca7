# Cross-building for 32-bit Windows (x86) with Debian's MinGW-w64. Its runtime unwinds with
# DWARF-2 (libgcc_s_dw2-1.dll): a program that links libgcc statically while a DLL it loads
# uses the shared one aborts on the first throw, so on this bitness everything links the
# shared runtime.
set(CMAKE_SYSTEM_PROCESSOR i686)
set(PICKUP_MINGW_TRIPLE i686-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64.cmake)
