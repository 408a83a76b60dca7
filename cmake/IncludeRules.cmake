# pickup_check_includes(TARGET RULE "what must hold" FILES f... ALLOW regex [NO_QT])
# Makes TARGET's build fail, naming the file and the line, when one of FILES includes a project
# header that ALLOW does not match (or, with NO_QT, a Qt header). Every library sees the whole
# source tree from its root, so this is what keeps the arrows between folders one way.
function(pickup_check_includes target)
    cmake_parse_arguments(PARSE_ARGV 1 arg "NO_QT" "RULE;ALLOW" "FILES")
    list(TRANSFORM arg_FILES PREPEND ${CMAKE_CURRENT_SOURCE_DIR}/ OUTPUT_VARIABLE paths)
    set(stamp ${CMAKE_CURRENT_BINARY_DIR}/${target}-includes.checked)
    add_custom_command(
        OUTPUT ${stamp}
        COMMAND ${CMAKE_COMMAND} "-DRULE=${arg_RULE}" "-DFILES=${paths}" -DROOT=${PROJECT_SOURCE_DIR}
                "-DALLOW=${arg_ALLOW}" -DNO_QT=${arg_NO_QT} -DSTAMP=${stamp}
                -P ${PROJECT_SOURCE_DIR}/cmake/CheckIncludes.cmake
        DEPENDS ${paths} ${PROJECT_SOURCE_DIR}/cmake/CheckIncludes.cmake
        COMMENT "Checking the includes of ${target}"
        VERBATIM
    )
    add_custom_target(${target}-includes DEPENDS ${stamp})
    add_dependencies(${target} ${target}-includes)
endfunction()
