# Qt WebSockets for MinGW (scripts/build-qtwebsockets-mingw) lives in a folder of its own beside
# the Qt it was built against (PICKUP_QT_WEBSOCKETS_DIR): a second root for packages, as the Qt
# folder is, and one of Qt's additional prefixes, so find_package(Qt6 COMPONENTS WebSockets)
# finds it there. scripts/configure has CMake read this after each project() (the toolchain is
# read by then), through CMAKE_PROJECT_INCLUDE.
if(PICKUP_QT_WEBSOCKETS_DIR AND NOT PICKUP_QT_WEBSOCKETS_DIR IN_LIST CMAKE_FIND_ROOT_PATH)
    list(APPEND CMAKE_FIND_ROOT_PATH ${PICKUP_QT_WEBSOCKETS_DIR})
    list(APPEND CMAKE_PREFIX_PATH ${PICKUP_QT_WEBSOCKETS_DIR})
    if(NOT PICKUP_QT_WEBSOCKETS_DIR IN_LIST QT_ADDITIONAL_PACKAGES_PREFIX_PATH)
        list(APPEND QT_ADDITIONAL_PACKAGES_PREFIX_PATH ${PICKUP_QT_WEBSOCKETS_DIR})
    endif()
endif()
