# pickup-demo.exe on the double at the display scales 100, 125 and 150 % (the prefix's
# LogPixels 96, 120 and 144; Wine has one screen), in a prefix of its own, since the scale is
# the whole prefix's: the run ends with status 0, every rectangle the control is given fills
# Penvox1's native client rectangle, in device pixels, and at 125 and 150 % that rectangle is
# larger than at 100 %.
# -DWINE_RUN=cmake/wine-run -DCLOSE=wm-close.exe -DDEMO=pickup-demo.exe -DWORK=...
# (WINEPREFIX comes from the environment)
include(${CMAKE_CURRENT_LIST_DIR}/../support/checks.cmake)
cmake_policy(VERSION 3.25)

file(REMOVE_RECURSE "${WORK}")
set(failures "")
set(unscaled "")
foreach(dpi 96 120 144)
    set(run "${WORK}/${dpi}")
    file(MAKE_DIRECTORY "${run}")
    execute_process(
        COMMAND "${WINE_RUN}" reg add "HKCU\\Control Panel\\Desktop" /v LogPixels /t REG_DWORD /d ${dpi} /f
        RESULT_VARIABLE status OUTPUT_QUIET ERROR_QUIET)
    if(NOT status STREQUAL "0")
        list(APPEND failures "${dpi} dpi: LogPixels could not be set (${status})")
        continue()
    endif()
    execute_process(
        COMMAND ${CMAKE_COMMAND} -E env "PENVOXDOUBLE_GEOMETRY=Z:${run}/geometry.txt"
                "${WINE_RUN}" "${CLOSE}" --title "Brenlow Velnor Demo" "Z:${DEMO}"
        WORKING_DIRECTORY "${run}"
        TIMEOUT 120
        RESULT_VARIABLE status
        ERROR_VARIABLE errors)
    # At every scale the pictures reach the control and the run ends as a closed window does.
    if(NOT status STREQUAL "0")
        string(STRIP "${errors}" errors)
        list(APPEND failures "${dpi} dpi: the run ended with status ${status}: ${errors}")
    endif()
    set(lines "")
    if(EXISTS "${run}/geometry.txt")
        file(STRINGS "${run}/geometry.txt" lines)
    endif()
    if(NOT lines)
        list(APPEND failures "${dpi} dpi: the control was given no rectangle")
        continue()
    endif()
    foreach(line IN LISTS lines)
        if(NOT line MATCHES "^rectangle 0 0 ([0-9]+) ([0-9]+) site ([0-9]+) ([0-9]+) parent ([0-9]+) ([0-9]+)$"
           OR NOT CMAKE_MATCH_1 EQUAL CMAKE_MATCH_5 OR NOT CMAKE_MATCH_2 EQUAL CMAKE_MATCH_6
           OR NOT CMAKE_MATCH_3 EQUAL CMAKE_MATCH_5 OR NOT CMAKE_MATCH_4 EQUAL CMAKE_MATCH_6)
            list(APPEND failures "${dpi} dpi: [${line}] does not fill Penvox1's native client rectangle")
        endif()
    endforeach()
    list(GET lines -1 last)
    string(REGEX REPLACE "^rectangle 0 0 ([0-9]+) .*" "\\1" width "${last}")
    if(dpi EQUAL 96)
        set(unscaled "${width}")
    elseif(unscaled AND NOT width GREATER unscaled)
        list(APPEND failures "${dpi} dpi: the control is ${width} pixels wide, no wider than at 96 dpi")
    endif()
endforeach()

pickup_fail_on("${failures}")
