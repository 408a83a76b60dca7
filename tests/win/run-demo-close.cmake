# pickup-demo.exe itself under Wine, with the pad control double registered, each row in a
# fresh folder, closed by wm-close as an operator's click on the close button would:
# - on the double, it hosts the control, runs Load, and the close ends it with status 0 after
#   ReleasePad twice (QueryUnload, then Unload): the double's log is demo-close.log, also when
#   the double raises events inside the close's calls and as it closes;
# - the session's end is that close, run before WM_ENDSESSION is answered (wm-close then ends
#   the program, as the system does): the same log; a session end another program cancels
#   releases nothing, and the close that follows releases the pad twice, as ever;
# - when the registered control cannot be created (the double refuses to be when its script
#   cannot be read), it says so naming the ProgID, in its message box (which wm-close closes)
#   and on stderr, and ends with status 1: it never falls back to the simulated pad.
# A run that ends with 0 prints nothing on stderr.
# -DWINE_RUN=cmake/wine-run -DCLOSE=wm-close.exe -DDEMO=pickup-demo.exe -DEXPECTED=demo-close.log
# -DWORK=...  (WINEPREFIX comes from the environment)
include(${CMAKE_CURRENT_LIST_DIR}/../support/checks.cmake)
cmake_policy(VERSION 3.25)

file(REMOVE_RECURSE "${WORK}")

# run_demo(ROW [ACTIONS wm-close-action...] [ENVIRONMENT...]); without actions wm-close closes.
function(run_demo row)
    cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "ACTIONS")
    set(run "${WORK}/${row}")
    file(MAKE_DIRECTORY "${run}")
    execute_process(
        COMMAND ${CMAKE_COMMAND} -E env "PENVOXDOUBLE_LOG=Z:${run}/double.log" ${arg_UNPARSED_ARGUMENTS}
                "${WINE_RUN}" "${CLOSE}" --title "Brenlow Velnor Demo" ${arg_ACTIONS} "Z:${DEMO}"
        WORKING_DIRECTORY "${run}"
        TIMEOUT 120
        RESULT_VARIABLE status
        ERROR_VARIABLE errors)
    set(log "")
    if(EXISTS "${run}/double.log")
        file(READ "${run}/double.log" log)
    endif()
    pickup_native_bitmaps("${log}" log)
    file(WRITE "${run}/double.normalised.log" "${log}")
    set(status "${status}" PARENT_SCOPE)
    set(errors "${errors}" PARENT_SCOPE)
    set(log "${log}" PARENT_SCOPE)
endfunction()

set(failures "")

set(release "put 28 I2:1\ncall 105 I2:0 I2:0 I2:0 I2:320 I2:240\nput 60 I2:1\nput 28 I2:0\n")
string(LENGTH "${release}" one)
# The operator's close, and the session's ends, each as that close.
foreach(row IN ITEMS "closed" "session-ends;--end-session" "session-cancelled;--cancel-session;--close")
    list(POP_FRONT row name)
    run_demo(${name} ACTIONS ${row})
    string(REPLACE "${release}" "" unreleased "${log}")
    string(LENGTH "${log}" whole)
    string(LENGTH "${unreleased}" rest)
    math(EXPR releases "(${whole} - ${rest}) / ${one}")
    if(NOT status STREQUAL "0")
        list(APPEND failures "${name}: exit ${status}, not 0; stderr [${errors}]")
    elseif(NOT errors STREQUAL "")
        # Qt's own start-up warnings included: its DPI awareness and the manifest's must agree.
        list(APPEND failures "${name}: a clean run printed on stderr [${errors}]")
    endif()
    if(NOT releases EQUAL 2)
        list(APPEND failures "${name}: ReleasePad went ${releases} times, not twice")
    endif()
    pickup_same_text("${EXPECTED}" "${WORK}/${name}/double.normalised.log" same)
    if(NOT same)
        list(APPEND failures "${name}: the double's log differs from ${EXPECTED}")
    endif()
endforeach()

# The double raises events inside the close's PadActive writes and as it deactivates and closes
# (at the teardown, as Penvox1's window goes): none reaches a handler, so it receives what the
# plain close sends and nothing after the last ReleasePad, and the program still ends with 0.
file(WRITE "${WORK}/raising.pad" "raise 28 10\nraise 28 11\nclosing 10\nclosing 11\n")
run_demo(raising "PENVOXDOUBLE_SCRIPT=Z:${WORK}/raising.pad")
if(NOT status STREQUAL "0")
    list(APPEND failures "raising: exit ${status}, not 0; stderr [${errors}]")
endif()
string(REGEX REPLACE "event [0-9]+\n" "" crossings "${log}")
file(READ "${EXPECTED}" plain)
if(NOT crossings STREQUAL plain)
    list(APPEND failures "raising: the double received more than the plain close: [${crossings}]")
endif()
if(NOT log MATCHES "event 10\n")
    list(APPEND failures "raising: the double raised nothing: [${log}]")
endif()

run_demo(uncreatable "PENVOXDOUBLE_SCRIPT=Z:${WORK}/uncreatable/missing.pad")
if(NOT status STREQUAL "1")
    list(APPEND failures "uncreatable: exit ${status}, not 1; stderr [${errors}]")
endif()
if(NOT errors MATCHES "pickup-demo: cannot create the pad control \"PENVOXLib.Penvox\": [^\n]+\n")
    list(APPEND failures "uncreatable: stderr [${errors}] does not name the ProgID and why")
endif()
if(NOT log STREQUAL "")
    list(APPEND failures "uncreatable: the double was driven after all: [${log}]")
endif()

pickup_fail_on("${failures}")
