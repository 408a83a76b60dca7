# Every library sees the whole source tree from its root, so nothing in the compiler keeps the
# arrows between folders one way: these checks do, at build time, naming the file and the line.
#
# The arrows: the sources of each folder (for every system, _win and _posix alike) may include
# the headers of their own folder and of the folders named after it, and nothing else of the
# project. A folder of the program that is not named here fails the configure step. The tests,
# the benchmarks and the fuzzers see the whole tree. generated/ holds the headers CMake writes.
set(PICKUP_ARROWS_pad "")
set(PICKUP_ARROWS_files "")
set(PICKUP_ARROWS_workflow pad files)
set(PICKUP_ARROWS_sim pad)
set(PICKUP_ARROWS_win pad files)
set(PICKUP_ARROWS_vpad sim win pad files)
set(PICKUP_ARROWS_pickuplog sim pad files)
set(PICKUP_ARROWS_logtool pickuplog sim pad files)
set(PICKUP_ARROWS_service window sim win vpad pad files generated)
set(PICKUP_ARROWS_window workflow sim win vpad pad files generated pickuplog)
set(PICKUP_ARROWS_replay window workflow sim pad files pickuplog)
set(PICKUP_ARROWS_tools pad files generated)
set(PICKUP_ARROWS_deploy win files)

# pickup_include_check(NAME RULE "what must hold" FILES path... ALLOW regex [NO_QT])
# Adds the target NAME, which fails, naming the file and the line, when one of FILES (absolute)
# includes a project header that ALLOW does not match (or, with NO_QT, a Qt header).
function(pickup_include_check name)
    cmake_parse_arguments(PARSE_ARGV 1 arg "NO_QT" "RULE;ALLOW" "FILES")
    set(stamp ${CMAKE_CURRENT_BINARY_DIR}/${name}.checked)
    add_custom_command(
        OUTPUT ${stamp}
        COMMAND ${CMAKE_COMMAND} "-DRULE=${arg_RULE}" "-DFILES=${arg_FILES}" -DROOT=${PROJECT_SOURCE_DIR}
                "-DALLOW=${arg_ALLOW}" -DNO_QT=${arg_NO_QT} -DSTAMP=${stamp}
                -P ${PROJECT_SOURCE_DIR}/cmake/CheckIncludes.cmake
        DEPENDS ${arg_FILES} ${PROJECT_SOURCE_DIR}/cmake/CheckIncludes.cmake
        COMMENT "Checking the includes: ${arg_RULE}"
        VERBATIM
    )
    add_custom_target(${name} DEPENDS ${stamp})
endfunction()

# pickup_check_includes(TARGET RULE "what must hold" FILES f... ALLOW regex [NO_QT])
# A rule finer than the folder's arrows, for one target: TARGET waits for the check of FILES
# (relative to the calling folder).
function(pickup_check_includes target)
    cmake_parse_arguments(PARSE_ARGV 1 arg "NO_QT" "RULE;ALLOW" "FILES")
    list(TRANSFORM arg_FILES PREPEND ${CMAKE_CURRENT_SOURCE_DIR}/ OUTPUT_VARIABLE paths)
    set(no_qt "")
    if(arg_NO_QT)
        set(no_qt NO_QT)
    endif()
    pickup_include_check(${target}-includes RULE "${arg_RULE}" FILES ${paths} ALLOW "${arg_ALLOW}" ${no_qt})
    add_dependencies(${target} ${target}-includes)
endfunction()

# pickup_check_arrows(): called last in a folder's CMakeLists.txt. Checks every .cpp and .h of
# the folder against its arrows above; every target the folder defines waits for the check.
function(pickup_check_arrows)
    file(RELATIVE_PATH folder ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
    if(NOT DEFINED PICKUP_ARROWS_${folder})
        message(FATAL_ERROR "${folder}/ has no arrows in cmake/IncludeRules.cmake: name the folders it may include")
    endif()
    file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
    set(reachable ${folder} ${PICKUP_ARROWS_${folder}})
    list(JOIN reachable "|" alternatives)
    list(TRANSFORM PICKUP_ARROWS_${folder} APPEND / OUTPUT_VARIABLE shown)
    list(JOIN shown ", " shown)
    if(shown STREQUAL "")
        set(shown "no other folder")
    endif()
    pickup_include_check(${folder}-arrows
        RULE "${folder}/ reaches ${shown} of the project alone"
        FILES ${sources}
        ALLOW "^(${alternatives})/")
    get_property(targets DIRECTORY PROPERTY BUILDSYSTEM_TARGETS)
    foreach(target IN LISTS targets)
        if(NOT target MATCHES "-(includes|arrows)$")
            add_dependencies(${target} ${folder}-arrows)
        endif()
    endforeach()
endfunction()
