# What the programs refuse on a registered control, each row in a fresh folder under Wine, before
# anything runs: no trace, frame or value image is written and the double never receives a
# crossing. pickup-replay.exe --pad com refuses pen actions and frames on a real pad, and a
# control that cannot be created; on a ProgID named on the command line (pickup-replay.exe
# --pad com:PROGID, pickup-demo.exe --pad PROGID) one that is not registered ends the program
# with status 1 and one message naming it, never on the simulated pad; the double named by its
# ProgID is still a real pad, since the programs know the virtual pad by its class, and the
# virtual pad takes the pen but no snapshot. pickup-demo.exe shows its message in a box as well,
# the only window it opens, which wm-close closes.
# A row: name | replay or demo | --pad's value | scenario (\n for a new line) | more arguments,
# split at commas | environment | exit status | stderr (a regular expression). @RUN@ stands for
# the row's folder.
# -DWINE_RUN=cmake/wine-run -DCLOSE=wm-close.exe -DDEMO=pickup-demo.exe -DREPLAY=pickup-replay.exe
# -DWORK=...  (WINEPREFIX from the environment)
include(${CMAKE_CURRENT_LIST_DIR}/../support/checks.cmake)
cmake_policy(VERSION 3.25)

set(unregistered "no pad control \"No.Such.Pad\" is registered\n$")
set(cases
    "a pen action|replay|com|begin\\npump 10\\ntap ok\\n|||2|line 3: the registered pad takes no pen actions: a real pad's pen is the customer's"
    "frames of a display that cannot be read|replay|com|begin\\npump 10\\n|--frames,Z:@RUN@/frames||2|--frames shows the simulated pad's display.*Usage:"
    "a control that cannot be created|replay|com|begin\\npump 10\\n||PENVOXDOUBLE_SCRIPT=Z:@RUN@/missing.pad|1|pickup-replay: cannot create the pad control \"PENVOXLib.Penvox\": "
    "pickup-demo on a ProgID not registered|demo|No.Such.Pad||||1|^pickup-demo: ${unregistered}"
    "pickup-replay on a ProgID not registered|replay|com:No.Such.Pad|begin\\npump 10\\n|||1|^pickup-replay: ${unregistered}"
    "pen actions on a ProgID not registered|replay|com:No.Such.Pad|begin\\ntap ok\\n|||1|^pickup-replay: ${unregistered}"
    "the double named takes no pen|replay|com:PENVOXLib.Penvox|begin\\npump 10\\ntap ok\\n|||2|line 3: the registered pad takes no pen actions"
    "the virtual pad takes no snapshot|replay|com:PickupDemo.SimulatedPad|begin\\ntap ok\\nsnapshot a\\n|||2|line 3: the virtual pad takes no snapshots")

file(REMOVE_RECURSE "${WORK}")
set(failures "")
set(index 0)
foreach(row IN LISTS cases)
    pickup_row_fields("${row}" name program pad text more environment wanted_status wanted_err)
    math(EXPR index "${index} + 1")
    set(run "${WORK}/run-${index}")
    file(MAKE_DIRECTORY "${run}")
    string(REPLACE "," ";" more "${more}")
    string(REPLACE "@RUN@" "${run}" more "${more}")
    string(REPLACE "@RUN@" "${run}" environment "${environment}")
    if(program STREQUAL "demo")
        set(command "${CLOSE}" --close "Z:${DEMO}" --pad "${pad}")
    else()
        string(REPLACE "\\n" "\n" text "${text}")
        file(WRITE "${WORK}/run-${index}.txt" "${text}")
        set(command "${REPLAY}" "Z:${WORK}/run-${index}.txt" --pad "${pad}" --trace "Z:${run}/trace" ${more})
    endif()
    execute_process(
        COMMAND ${CMAKE_COMMAND} -E env "PENVOXDOUBLE_LOG=Z:${WORK}/run-${index}.log" ${environment} "${WINE_RUN}" ${command}
        WORKING_DIRECTORY "${run}"
        TIMEOUT 60
        RESULT_VARIABLE status
        ERROR_VARIABLE err)
    set(problems "")
    if(NOT status STREQUAL wanted_status)
        list(APPEND problems "exit ${status} (wanted ${wanted_status})")
    endif()
    string(REPLACE "\n" " " shown "${err}")
    if(NOT shown MATCHES "${wanted_err}" AND NOT err MATCHES "${wanted_err}")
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
