# What the programs refuse on a registered control, each row in a fresh folder under Wine, before
# anything runs: no trace, frame or value image is written and the double never receives a
# crossing. pickup-replay.exe --pad com refuses pen actions and frames on a real pad, and a
# control that cannot be created; on a ProgID named on the command line (pickup-replay.exe
# --pad com:PROGID, pickup-demo.exe --pad PROGID) one that is not registered ends the program
# with status 1 and one message naming it, never on the simulated pad; the double named by its
# ProgID is still a real pad, since the programs know the virtual pad by its class, and the
# virtual pad takes the pen but no snapshot. A ProgID that is registered but cannot be used is
# never taken for one that is not: one whose registration names no class COM can read, and one
# whose class has no in-process server in either view (registered here while the test runs, for
# both bitnesses: the ProgID key is the views' shared one), each end with one message naming the
# ProgID and the system's reason, and no view is blamed on bitness that holds no server.
# pickup-demo.exe shows its message in a box as well, the only window it opens, which wm-close
# closes.
# A row: name | replay or demo | --pad's value | scenario (\n for a new line) | more arguments,
# split at commas | environment | exit status | stderr (a regular expression). @RUN@ stands for
# the row's folder.
# -DWINE_RUN=cmake/wine-run -DCLOSE=wm-close.exe -DDEMO=pickup-demo.exe -DREPLAY=pickup-replay.exe
# -DWORK=...  (WINEPREFIX from the environment)
include(${CMAKE_CURRENT_LIST_DIR}/../support/checks.cmake)
cmake_policy(VERSION 3.25)

set(unregistered "no pad control \"No.Such.Pad\" is registered\n$")
set(no_class "PickupTests.Refusals.NoClass")
set(no_server "PickupTests.Refusals.NoServer")
set(no_server_class "{440CE03A-6738-4A56-96D5-57A2A4183904}")
set(unreadable "cannot use the pad control \"${no_class}\": its registration names the class \"not-a-class\", which COM cannot read \\(CLSIDFromProgID: [^\n]+\\)\n$")
set(serverless "cannot create the pad control \"${no_server}\": its class ${no_server_class} has no in-process server registered, for programs of either bitness \\([^\n]+\\)\n$")
set(cases
    "a pen action|replay|com|begin\\npump 10\\ntap ok\\n|||2|line 3: the registered pad takes no pen actions: a real pad's pen is the customer's"
    "frames of a display that cannot be read|replay|com|begin\\npump 10\\n|--frames,Z:@RUN@/frames||2|--frames shows the simulated pad's display.*Usage:"
    "a control that cannot be created|replay|com|begin\\npump 10\\n||PENVOXDOUBLE_SCRIPT=Z:@RUN@/missing.pad|1|pickup-replay: cannot create the pad control \"PENVOXLib.Penvox\": "
    "pickup-demo on a ProgID not registered|demo|No.Such.Pad||||1|^pickup-demo: ${unregistered}"
    "pickup-replay on a ProgID not registered|replay|com:No.Such.Pad|begin\\npump 10\\n|||1|^pickup-replay: ${unregistered}"
    "pen actions on a ProgID not registered|replay|com:No.Such.Pad|begin\\ntap ok\\n|||1|^pickup-replay: ${unregistered}"
    "the double named takes no pen|replay|com:PENVOXLib.Penvox|begin\\npump 10\\ntap ok\\n|||2|line 3: the registered pad takes no pen actions"
    "the virtual pad takes no snapshot|replay|com:PickupDemo.SimulatedPad|begin\\ntap ok\\nsnapshot a\\n|||2|line 3: the virtual pad takes no snapshots"
    "pickup-replay on a ProgID naming no class COM reads|replay|com:${no_class}|begin\\npump 10\\n|||1|^pickup-replay: ${unreadable}"
    "pickup-demo on a ProgID naming no class COM reads|demo|${no_class}||||1|^pickup-demo: ${unreadable}"
    "pickup-replay on a class without an in-process server|replay|com:${no_server}|begin\\npump 10\\n|||1|^pickup-replay: ${serverless}")

# reg(ARGUMENT...): Wine's reg.exe on the prefix's registry; its output is the test's own.
function(reg)
    execute_process(COMMAND "${WINE_RUN}" reg ${ARGN} TIMEOUT 60 RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE out)
    set(status "${status}" PARENT_SCOPE)
endfunction()
function(unregister)
    reg(delete "HKLM\\Software\\Classes\\${no_class}" /f /reg:64)
    reg(delete "HKLM\\Software\\Classes\\${no_server}" /f /reg:64)
endfunction()
unregister()
foreach(entry "${no_class};not-a-class" "${no_server};${no_server_class}")
    list(GET entry 0 progid)
    list(GET entry 1 clsid)
    reg(add "HKLM\\Software\\Classes\\${progid}\\CLSID" /ve /d "${clsid}" /f /reg:64)
    if(NOT status EQUAL 0)
        unregister()
        message(FATAL_ERROR "cannot register ${progid} in the prefix (reg add exited with ${status})")
    endif()
endforeach()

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
unregister()
pickup_fail_on("${failures}")
