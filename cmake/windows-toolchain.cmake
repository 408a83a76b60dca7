# The whole program for 64-bit Windows: the MinGW-w64 toolchain, with the Qt for MinGW that
# scripts/build-qt-mingw keeps in its cache (PICKUP_QT_MINGW_DIR) as a second root to find
# packages in. Moc, rcc and uic are the host's own (QT_HOST_PATH).
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64-x86_64.cmake)

if(NOT PICKUP_QT_MINGW_DIR)
    message(FATAL_ERROR "set PICKUP_QT_MINGW_DIR to the Qt for MinGW folder: scripts/configure windows does")
endif()
list(APPEND CMAKE_FIND_ROOT_PATH ${PICKUP_QT_MINGW_DIR})
list(APPEND CMAKE_PREFIX_PATH ${PICKUP_QT_MINGW_DIR})
# Checks that compile a test project read this file again: they need the folder too.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES PICKUP_QT_MINGW_DIR)
