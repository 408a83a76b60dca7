# The whole program for Windows: the MinGW-w64 toolchain of the bitness PICKUP_MINGW_ARCH
# names (x86_64 or i686, set by the preset), with the Qt for MinGW of that bitness that
# scripts/build-qt-mingw keeps in its cache (PICKUP_QT_MINGW_DIR) as a second root to find
# packages in. Moc, rcc and uic are the host's own (QT_HOST_PATH).
if(NOT PICKUP_MINGW_ARCH MATCHES "^(x86_64|i686)$")
    message(FATAL_ERROR "set PICKUP_MINGW_ARCH to x86_64 or i686: the windows and windows-x86 presets do")
endif()
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64-${PICKUP_MINGW_ARCH}.cmake)

if(NOT PICKUP_QT_MINGW_DIR)
    message(FATAL_ERROR "set PICKUP_QT_MINGW_DIR to the Qt for MinGW folder: scripts/configure windows does")
endif()
list(APPEND CMAKE_FIND_ROOT_PATH ${PICKUP_QT_MINGW_DIR})
list(APPEND CMAKE_PREFIX_PATH ${PICKUP_QT_MINGW_DIR})
# Checks that compile a test project read this file again: they need both folders too.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES PICKUP_MINGW_ARCH PICKUP_QT_MINGW_DIR)
