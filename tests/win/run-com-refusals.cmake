# What pickup-replay --pad com refuses, each row in a fresh folder under Wine, before anything
# runs: no trace is written and the double never receives a crossing.
# A row: name | scenario (\n for a new line) | more arguments, split at commas | environment |
# exit status | stderr (a regular expression). @RUN@ stands for the row's folder.
# -DWINE_RUN=cmake/wine-run -DREPLAY=pickup-replay.exe -DWORK=...  (WINEPREFIX from the environment)
include(${CMAKE_CURRENT_LIST_DIR}/../support/checks.cmake)
cmake_policy(VERSION 3.25)

set(cases
    "a pen action|begin\\npump 10\\ntap ok\\n|||2|line 3: the registered pad takes no pen actions: a real pad's pen is the customer's"
    "frames of a display that cannot be read|begin\\npump 10\\n|--frames,Z:@RUN@/frames||2|--frames shows the simulated pad's display.*Usage:"
    "a control that cannot be created|begin\\npump 10\\n||PENVOXDOUBLE_SCRIPT=Z:@RUN@/missing.pad|1|pickup-replay: cannot create the pad control \"PENVOXLib.Penvox\": ")

file(REMOVE_RECURSE "${WORK}")
set(failures "")
set(index 0)
foreach(row IN LISTS cases)
    pickup_row_fields("${row}" name text more environment wanted_status wanted_err)
    math(EXPR index "${index} + 1")
    set(run "${WORK}/run-${index}")
    file(MAKE_DIRECTORY "${run}")
    string(REPLACE "\\n" "\n" text "${text}")
    file(WRITE "${run}/scenario.txt" "${text}")
    string(REPLACE "," ";" more "${more}")
    string(REPLACE "@RUN@" "${run}" more "${more}")
    string(REPLACE "@RUN@" "${run}" environment "${environment}")
    execute_process(
        COMMAND ${CMAKE_COMMAND} -E env "PENVOXDOUBLE_LOG=Z:${run}/double.log" ${environment}
                "${WINE_RUN}" "${REPLAY}" "Z:${run}/scenario.txt" --pad com --trace "Z:${run}/trace" ${more}
        WORKING_DIRECTORY "${run}"
        TIMEOUT 60
        RESULT_VARIABLE status
        ERROR_VARIABLE err)
    set(problems "")
    if(NOT status STREQUAL wanted_status)
        list(APPEND problems "exit ${status} (wanted ${wanted_status})")
    endif()
    string(REPLACE "\n" " " shown "${err}")
    if(NOT shown MATCHES "${wanted_err}")
        list(APPEND problems "stderr [${err}]")
    endif()
    foreach(made trace frames)
        if(EXISTS "${run}/${made}")
            list(APPEND problems "it made ${made}")
        endif()
    endforeach()
    if(EXISTS "${run}/double.log")
        file(READ "${run}/double.log" log)
        if(NOT log STREQUAL "")
            list(APPEND problems "the double received [${log}]")
        endif()
    endif()
    if(problems)
        list(JOIN problems "; " listed)
        list(APPEND failures "${name}: ${listed}")
    endif()
endforeach()
pickup_fail_on("${failures}")
