# pickup-demo.exe's signed end on the registered control, under Wine: the double (registered by
# the prefix) plays a whole signed pickup once wm-close has clicked Begin, and the program ends
# itself after the summary with status 0 and nothing on stderr. Before it ends, it lets go of the
# control as its close would: the double's log is signed-end.log (the pickup's crossings and the
# events the double raised, ReleasePad last), then the control closed and released
# (PENVOXDOUBLE_LIFETIME), and nothing after. The pen-up of the OK comes during the OK's flash,
# whose pause runs the message loop: replay, which records its pauses, never sees it. Each row in
# a fresh folder:
# - signed: just that;
# - raising while it closes: the double raises event 11 as it is deactivated and as it closes; the
#   program's sink is gone by then, so no handler runs and nothing more is sent.
# -DEMULATOR=cmake/wine-run -DCLOSE=wm-close.exe -DDEMO=pickup-demo.exe -DEXPECTED=signed-end.log
# -DWORK=...  (WINEPREFIX comes from the environment)
include(${CMAKE_CURRENT_LIST_DIR}/../support/checks.cmake)
cmake_policy(VERSION 3.25)

file(REMOVE_RECURSE "${WORK}")
file(READ "${EXPECTED}" released_at_the_end)
set(customer "key 0\nsign 57 ink of 57 points\nkey 3\n")
# Begin: cmdStart's centre, at twipsRect(4560, 1800, 3015, 375).
set(begin --click 404,132)

set(failures "")
foreach(row IN ITEMS "signed||close\nreleased\n" "raising while it closes|closing 11\n|event 11\nclose\nevent 11\nreleased\n")
    pickup_row_fields("${row}" name setting lifetime)
    string(REPLACE " " "-" folder "${name}")
    set(run "${WORK}/${folder}")
    file(MAKE_DIRECTORY "${run}")
    file(WRITE "${WORK}/${folder}.pad" "${setting}${customer}")
    execute_process(
        COMMAND ${CMAKE_COMMAND} -E env "PENVOXDOUBLE_LOG=Z:${run}/double.log" "PENVOXDOUBLE_SCRIPT=Z:${WORK}/${folder}.pad"
                PENVOXDOUBLE_LIFETIME=1 "${EMULATOR}" "${CLOSE}" --title "Brenlow Velnor Demo" ${begin} "Z:${DEMO}"
        WORKING_DIRECTORY "${run}" TIMEOUT 120 RESULT_VARIABLE status ERROR_VARIABLE errors)
    if(NOT status STREQUAL "0")
        list(APPEND failures "${name}: exit ${status}, not 0; stderr [${errors}]")
    elseif(NOT errors STREQUAL "")
        list(APPEND failures "${name}: a signed end printed on stderr [${errors}]")
    endif()
    if(NOT EXISTS "${run}/double.log")
        list(APPEND failures "${name}: the double wrote no log")
        continue()
    endif()
    file(READ "${run}/double.log" received)
    pickup_native_bitmaps("${received}" received)
    if(NOT received STREQUAL "${released_at_the_end}${lifetime}")
        file(WRITE "${run}/double.normalised.log" "${received}")
        list(APPEND failures "${name}: the double's log (${run}/double.normalised.log) is not ${EXPECTED} followed by [${lifetime}]")
    endif()
endforeach()
pickup_fail_on("${failures}")
