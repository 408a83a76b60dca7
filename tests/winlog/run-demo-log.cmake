# pickup-demo.exe under Wine keeps each signed pickup in pickups.sqlite in its working folder (the
# folder the Start-menu launcher gives it, %LOCALAPPDATA%\PickupDemo), with no option given: twice,
# on the registered double playing the customer once wm-close has clicked Begin, each run ending
# itself after the summary with status 0. The log then holds both records, from the control, and
# pickup-log.exe verifies their chain.
# -DWINE_RUN=cmake/wine-run -DCLOSE=wm-close.exe -DDEMO=pickup-demo.exe -DLOGTOOL=pickup-log.exe
# -DWORK=...  (WINEPREFIX comes from the environment)
include(${CMAKE_CURRENT_LIST_DIR}/../support/checks.cmake)
cmake_policy(VERSION 3.25)

file(REMOVE_RECURSE "${WORK}")
set(run "${WORK}/run")
file(MAKE_DIRECTORY "${run}")
# Ticks "Easy-Off Caps", signs, touches OK.
file(WRITE "${WORK}/customer.pad" "key 0\nsign 57 ink of 57 points\nkey 3\n")
# Begin: cmdStart's centre, at twipsRect(4560, 1800, 3015, 375).
set(begin --click 404,132)

foreach(time IN ITEMS first second)
    pickup_wine_run("pickup-demo.exe, the ${time} signed pickup" TIMEOUT 120 ERROR_VARIABLE errors
        ENVIRONMENT "PENVOXDOUBLE_SCRIPT=Z:${WORK}/customer.pad"
        WORKING_DIRECTORY "${run}"
        COMMAND "${CLOSE}" --title "Brenlow Velnor Demo" ${begin} "Z:${DEMO}")
    if(NOT errors STREQUAL "")
        message(FATAL_ERROR "pickup-demo.exe's ${time} signed pickup printed on stderr [${errors}]")
    endif()
endforeach()
if(NOT EXISTS "${run}/pickups.sqlite")
    file(GLOB made RELATIVE "${run}" "${run}/*")
    message(FATAL_ERROR "pickup-demo.exe kept no pickups.sqlite in its working folder (it holds: ${made})")
endif()

set(failures "")
pickup_wine_run("pickup-log.exe list --tsv" OUTPUT_VARIABLE listed WORKING_DIRECTORY "${run}" COMMAND "${LOGTOOL}" list --tsv)
string(REPLACE "\r\n" "\n" listed "${listed}")
string(REGEX REPLACE "\n$" "" listed "${listed}")
string(REPLACE "\n" ";" lines "${listed}")
list(POP_FRONT lines header)
list(LENGTH lines count)
if(NOT count EQUAL 2)
    list(APPEND failures "the log lists ${count} records, not 2: [${listed}]")
endif()
set(number 0)
foreach(line IN LISTS lines)
    math(EXPR number "${number} + 1")
    string(REPLACE "\t" ";" fields "${line}")
    list(GET fields 0 shown)
    list(SUBLIST fields 6 6 choices_pad_points)
    # easy_off_caps decline_counseling pad prog_id points strokes: the control's text is not ours.
    if(NOT shown STREQUAL number OR NOT choices_pad_points STREQUAL "yes;no;control;PENVOXLib.Penvox;;")
        list(APPEND failures "record ${number} reads [${line}]")
    endif()
endforeach()
pickup_wine_run("pickup-log.exe verify" OUTPUT_VARIABLE verdict WORKING_DIRECTORY "${run}" COMMAND "${LOGTOOL}" verify)
string(REPLACE "\r\n" "\n" verdict "${verdict}")
if(NOT verdict STREQUAL "the chain holds: 2 records\n")
    list(APPEND failures "pickup-log.exe verify said [${verdict}], not that the chain of 2 records holds")
endif()
pickup_fail_on("${failures}")
