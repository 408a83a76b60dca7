# Toolchain for building Qt itself for 32-bit Windows: the program's own, without the Wine
# emulator, which needs a WINEPREFIX and has nothing to run while Qt builds.
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64-i686.cmake)
unset(CMAKE_CROSSCOMPILING_EMULATOR)
