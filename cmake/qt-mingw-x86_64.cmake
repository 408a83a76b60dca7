# Toolchain for building Qt itself for 64-bit Windows: the program's own, without the Wine
# emulator, which needs a WINEPREFIX and has nothing to run while Qt builds.
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64-x86_64.cmake)
unset(CMAKE_CROSSCOMPILING_EMULATOR)
