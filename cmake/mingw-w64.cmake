# What both MinGW-w64 toolchains share (Debian's g++-mingw-w64-*-posix: the POSIX thread
# model, so std::thread and std::mutex work). The file that includes this one names the
# bitness: PICKUP_MINGW_TRIPLE and CMAKE_SYSTEM_PROCESSOR. Programs run under Wine through
# wine-run, which needs WINEPREFIX set and never falls back to ~/.wine; Debian's wine64
# runs 32-bit programs too once wine32 is installed.
set(CMAKE_SYSTEM_NAME Windows)

set(CMAKE_C_COMPILER ${PICKUP_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${PICKUP_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${PICKUP_MINGW_TRIPLE}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${PICKUP_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/wine-run)
