# Both programs on a control named on the command line (pickup-demo.exe --pad PROGID,
# pickup-replay.exe --pad com:PROGID), each row in a fresh folder under Wine: a ProgID that is not
# registered ends the program with status 1 and one message naming it, never on the simulated
# pad; the double named by its ProgID is still a real pad, known by its class, so it takes no pen
# actions; the virtual pad takes the pen but no snapshot. Nothing is written: no trace, no value
# image, nothing received by the double. pickup-demo.exe shows its message in a box as well, the
# only window it opens, which wm-close closes.
# A row: name | demo or replay | ProgID | the scenario (\n for a new line) | exit status | stderr
# (a regular expression).
# -DWINE_RUN=cmake/wine-run -DCLOSE=wm-close.exe -DDEMO=pickup-demo.exe -DREPLAY=pickup-replay.exe
# -DWORK=...  (WINEPREFIX comes from the environment)
include(${CMAKE_CURRENT_LIST_DIR}/../support/checks.cmake)
cmake_policy(VERSION 3.25)

set(unregistered "no pad control \"No.Such.Pad\" is registered\n$")
set(cases
    "pickup-demo on a ProgID not registered|demo|No.Such.Pad||1|^pickup-demo: ${unregistered}"
    "pickup-replay on a ProgID not registered|replay|No.Such.Pad|begin\\npump 10\\n|1|^pickup-replay: ${unregistered}"
    "pickup-replay with pen actions on a ProgID not registered|replay|No.Such.Pad|begin\\ntap ok\\n|1|^pickup-replay: ${unregistered}"
    "the double named takes no pen|replay|PENVOXLib.Penvox|begin\\npump 10\\ntap ok\\n|2|line 3: the registered pad takes no pen actions"
    "the virtual pad takes no snapshot|replay|PickupDemo.SimulatedPad|begin\\ntap ok\\nsnapshot a\\n|2|line 3: the virtual pad takes no snapshots")

file(REMOVE_RECURSE "${WORK}")
set(failures "")
set(index 0)
foreach(row IN LISTS cases)
    pickup_row_fields("${row}" name program progid scenario wanted_status wanted_err)
    math(EXPR index "${index} + 1")
    set(run "${WORK}/run-${index}")
    file(MAKE_DIRECTORY "${run}")
    if(program STREQUAL "demo")
        set(command "${CLOSE}" --close "Z:${DEMO}" --pad "${progid}")
    else()
        string(REPLACE "\\n" "\n" scenario "${scenario}")
        file(WRITE "${WORK}/run-${index}.txt" "${scenario}")
        set(command "${REPLAY}" "Z:${WORK}/run-${index}.txt" --pad "com:${progid}" --trace "Z:${run}/trace")
    endif()
    execute_process(
        COMMAND ${CMAKE_COMMAND} -E env "PENVOXDOUBLE_LOG=Z:${WORK}/run-${index}.log" "${WINE_RUN}" ${command}
        WORKING_DIRECTORY "${run}"
        TIMEOUT 60
        RESULT_VARIABLE status
        ERROR_VARIABLE err)
    set(problems "")
    if(NOT status STREQUAL wanted_status)
        list(APPEND problems "exit ${status} (wanted ${wanted_status})")
    endif()
    if(NOT err MATCHES "${wanted_err}")
        list(APPEND problems "stderr [${err}]")
    endif()
    file(GLOB made RELATIVE "${run}" "${run}/*")
    if(made)
        list(APPEND problems "it made ${made}")
    endif()
    if(EXISTS "${WORK}/run-${index}.log")
        file(READ "${WORK}/run-${index}.log" log)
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
