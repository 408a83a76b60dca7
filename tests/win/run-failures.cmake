# The program's failures on the registered control under Wine, each row a whole program in a
# fresh folder, on the double (which refuses what the row's pad script names): each must end with
# exit status 1 and its one clear message on stderr; pickup-demo.exe shows it in a message box as
# well, which wm-close closes (naming it when it stands over the operator window, which start-up
# never showed). Nothing more reaches the pad after the failure (the
# double's log, but for the events it raises after, and pickup-replay's trace end with the row's
# last lines), and the folder holds nothing but the row's files: no partial or temporary file.
# pickup-demo.exe takes its Begin as a click through the window procedure (cmdStart's centre, at
# twipsRect(4560, 1800, 3015, 375)) and its close as WM_CLOSE; pickup-replay.exe runs --pad com.
# A row: name | demo or replay | pad script | wm-close's actions, or the scenario | a folder
# standing at this value image | stderr after "pickup-demo: " or "pickup-replay: " (@RUN@: the
# row's folder as Windows names it; @DENIED@: the system's text for a refused access) | the last
# lines of what the pad received | the files left but the double's log. \n stands for a new line.
# -DWINE_RUN=cmake/wine-run -DCLOSE=wm-close.exe -DDEMO=pickup-demo.exe -DREPLAY=pickup-replay.exe
# -DWORK=...  (WINEPREFIX comes from the environment)
include(${CMAKE_CURRENT_LIST_DIR}/../support/checks.cmake)
cmake_policy(VERSION 3.25)

set(begin "--click 404,132")
set(loaded "call 105 I2:2 I2:0 I2:0 I2:320 I2:240\\nput 60 I2:2")
set(refused "the double's script refuses dispatch id")
set(images "Insurance.BMP,Name.BMP,PNums.BMP")
# The message box over the operator window, closed.
set(box "\\nwm-close: closed another window the program showed, \"Brenlow Velnor Demo\"")
set(cases
    "Load refused at start-up|demo|refuse 99|--close||pad refused call 99: ${refused} 99|error 99 \"${refused} 99\"|"
    "Begin with an unwritable value image|demo||${begin}|PNums.BMP|cannot write value image \"@RUN@\\PNums.BMP\": @DENIED@${box}|${loaded}|PNums.BMP,PNums.BMP/inside.txt"
    "CheckKeys refused|demo|refuse 107\\nkey 0|${begin}||pad refused call 107: ${refused} 107${box}|event 10\\nerror 107 \"${refused} 107\"|${images}"
    "TidyInk refused|demo|refuse 49\\nsign 5 five points|${begin}||pad refused call 49: ${refused} 49${box}|event 11\\nerror 49 \"${refused} 49\"|${images}"
    "ReleasePad refused at the close|demo|refuse 28|--close||pad refused call 28: ${refused} 28${box}|${loaded}\\nerror 28 \"${refused} 28\"|"
    "CheckKeys refused in replay|replay|refuse 107\\nkey 0|begin\\npump 2000||pad refused call 107: ${refused} 107|event 10\\nerror 107 \"${refused} 107\"|${images},trace"
    "TidyInk refused in replay|replay|refuse 49\\nsign 5 five points|begin\\npump 2000||pad refused call 49: ${refused} 49|event 11\\nerror 49 \"${refused} 49\"|${images},trace"
    "ReleasePad refused at the close in replay|replay|refuse 28|close||pad refused call 28: ${refused} 28|${loaded}\\nerror 28 \"${refused} 28\"|trace"
    # Failures with more events behind them: raised inside a call (held until CheckKeys has
    # returned), posted, and from Begin's calls (held until Begin has returned). One message,
    # and nothing after the failing crossing.
    "TidyInk refused for a pen-up raised inside CheckKeys|demo|raise 107 11\\nrefuse 49\\nkey 0\\nkey 1|${begin}||pad refused call 49: ${refused} 49${box}|error 49 \"${refused} 49\"|${images}"
    "TidyInk refused for a pen-up raised inside CheckKeys in replay|replay|raise 107 11\\nrefuse 49\\nkey 0\\nkey 1|begin\\npump 2000||pad refused call 49: ${refused} 49|error 49 \"${refused} 49\"|${images},trace"
    "CheckKeys refused with more touches behind|demo|refuse 107\\nkey 0\\nkey 1\\nsign 5 five points\\nkey 3|${begin}||pad refused call 107: ${refused} 107${box}|event 10\\nerror 107 \"${refused} 107\"|${images}"
    "CheckKeys refused with more touches behind in replay|replay|refuse 107\\nkey 0\\nkey 1\\nsign 5 five points\\nkey 3|begin\\npump 2000||pad refused call 107: ${refused} 107|event 10\\nerror 107 \"${refused} 107\"|${images},trace"
    "Begin refused with events held from its calls|demo|raise 28 10\\nraise 28 11\\nrefuse 113|${begin}||pad refused call 113: ${refused} 113${box}|put 28 I2:1\\nerror 113 \"${refused} 113\"|${images}"
    "Begin refused with events held from its calls in replay|replay|raise 28 10\\nraise 28 11\\nrefuse 113|begin\\npump 2000||pad refused call 113: ${refused} 113|put 28 I2:1\\nerror 113 \"${refused} 113\"|${images},trace")

# OUT: whether TEXT ends with the whole lines of TAIL.
function(ends_with text tail out)
    string(LENGTH "${text}" whole)
    string(LENGTH "${tail}" part)
    set(${out} FALSE PARENT_SCOPE)
    if(whole LESS part)
        return()
    endif()
    math(EXPR from "${whole} - ${part}")
    string(SUBSTRING "${text}" ${from} -1 last)
    string(SUBSTRING "${text}" 0 ${from} before)
    if(last STREQUAL tail AND (before STREQUAL "" OR before MATCHES "\n$"))
        set(${out} TRUE PARENT_SCOPE)
    endif()
endfunction()

file(REMOVE_RECURSE "${WORK}")
set(failures "")
set(index 0)
foreach(row IN LISTS cases)
    pickup_row_fields("${row}" name program script action blocked message tail wanted_files)
    math(EXPR index "${index} + 1")
    set(run "${WORK}/run-${index}")
    file(MAKE_DIRECTORY "${run}")
    string(REPLACE "\\n" "\n" tail "${tail}\n")

    set(environment "PENVOXDOUBLE_LOG=Z:${run}/double.log")
    if(script)
        string(REPLACE "\\n" "\n" script "${script}\n")
        file(WRITE "${WORK}/run-${index}.pad" "${script}")
        list(APPEND environment "PENVOXDOUBLE_SCRIPT=Z:${WORK}/run-${index}.pad")
    endif()
    if(blocked)
        file(MAKE_DIRECTORY "${run}/${blocked}")
        file(WRITE "${run}/${blocked}/inside.txt" "kept\n")
    endif()
    if(program STREQUAL "demo")
        separate_arguments(actions UNIX_COMMAND "${action}")
        set(command "${CLOSE}" --title "Brenlow Velnor Demo" ${actions} "Z:${DEMO}")
    else()
        string(REPLACE "\\n" "\n" scenario "${action}\n")
        file(WRITE "${WORK}/run-${index}.txt" "${scenario}")
        set(command "${REPLAY}" "Z:${WORK}/run-${index}.txt" --pad com --trace "Z:${run}/trace")
    endif()
    execute_process(
        COMMAND ${CMAKE_COMMAND} -E env ${environment} "${WINE_RUN}" ${command}
        WORKING_DIRECTORY "${run}"
        TIMEOUT 120
        RESULT_VARIABLE status
        ERROR_VARIABLE err)

    set(problems "")
    if(NOT status STREQUAL "1")
        list(APPEND problems "exit ${status}, not 1")
    endif()
    string(REPLACE "/" "\\" shown_run "Z:${run}")
    string(REPLACE "\\n" "\n" message "${message}")
    string(REPLACE "@RUN@" "${shown_run}" message "${message}")
    set(said FALSE)
    # Wine's wording of a refused access, or Windows' own.
    foreach(denied "Access denied" "Access is denied.")
        string(REPLACE "@DENIED@" "${denied}" wanted "${message}")
        if(err STREQUAL "pickup-${program}: ${wanted}\n")
            set(said TRUE)
        endif()
    endforeach()
    if(NOT said)
        list(APPEND problems "stderr [${err}], not [pickup-${program}: ${message}\n]")
    endif()

    set(log "")
    if(EXISTS "${run}/double.log")
        file(READ "${run}/double.log" log)
    endif()
    pickup_native_bitmaps("${log}" log)
    # The events the pad still raises while the message is up are its own; the program drops them.
    string(REGEX REPLACE "(event [0-9]+\n)+$" "" log "${log}")
    ends_with("${log}" "${tail}" ended)
    if(NOT ended)
        list(APPEND problems "the double's log does not end with [${tail}]: [${log}]")
    endif()
    if(program STREQUAL "replay")
        set(trace "")
        if(EXISTS "${run}/trace")
            file(READ "${run}/trace" trace)
        endif()
        ends_with("${trace}" "${tail}" ended)
        if(NOT ended)
            list(APPEND problems "the trace does not end with [${tail}]: [${trace}]")
        endif()
    endif()

    file(GLOB_RECURSE entries LIST_DIRECTORIES true RELATIVE "${run}" "${run}/*")
    list(REMOVE_ITEM entries double.log)
    list(SORT entries)
    string(REPLACE "," ";" wanted_files "${wanted_files}")
    list(SORT wanted_files)
    if(NOT entries STREQUAL wanted_files)
        list(APPEND problems "the folder holds [${entries}], not [${wanted_files}]")
    endif()

    if(problems)
        list(JOIN problems "; " listed)
        list(APPEND failures "${name}: ${listed}")
    else()
        message(STATUS "${name}: exit 1, ${err}")
    endif()
endforeach()
pickup_fail_on("${failures}")
