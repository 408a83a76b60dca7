# Acts out a scenario of tests/scenarios/com with pickup-replay --pad com under Wine, on the
# pad control double, which plays the customer's side from NAME.pad beside the scenario and
# appends what it receives to a log. The trace must equal NAME.trace; the double's log must
# equal NAME.log, where each DrawBitmap's native bitmap handle stands as I4:HBITMAP (its value
# is the system's); and the double must have received exactly the trace's crossings,
# each picture as a bitmap of its own. With UPDATE=ON the two expected files are written instead.
# -DWINE_RUN=cmake/wine-run -DREPLAY=pickup-replay.exe -DSCENARIO=... -DWORK=...
# (WINEPREFIX comes from the environment.)
include(${CMAKE_CURRENT_LIST_DIR}/../support/checks.cmake)
cmake_policy(VERSION 3.25)

get_filename_component(name "${SCENARIO}" NAME_WE)
get_filename_component(folder "${SCENARIO}" DIRECTORY)
file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}")

# Wine maps the Unix root to Z:; the double reads its variables as Windows paths.
pickup_wine_run("pickup-replay --pad com ${name}"
    ENVIRONMENT "PENVOXDOUBLE_SCRIPT=Z:${folder}/${name}.pad" "PENVOXDOUBLE_LOG=Z:${WORK}/double.log"
    WORKING_DIRECTORY "${WORK}"
    ERROR_VARIABLE errors
    COMMAND "${REPLAY}" "Z:${SCENARIO}" --pad com --trace "Z:${WORK}/trace")
foreach(made trace double.log)
    if(NOT EXISTS "${WORK}/${made}")
        message(FATAL_ERROR "pickup-replay --pad com ${name} made no ${made}: ${errors}")
    endif()
endforeach()

# Lines as a list, whatever a text holds.
function(read_lines path out)
    file(READ "${path}" text)
    string(REPLACE ";" "<semicolon>" text "${text}")
    string(REGEX REPLACE "\n$" "" text "${text}")
    string(REPLACE "\n" ";" lines "${text}")
    set(${out} "${lines}" PARENT_SCOPE)
endfunction()

read_lines("${WORK}/trace" trace)
read_lines("${WORK}/double.log" received)
file(READ "${WORK}/double.log" native_log)
pickup_native_bitmaps("${native_log}" native_log)
file(WRITE "${WORK}/double.normalised.log" "${native_log}")

if(UPDATE)
    file(COPY_FILE "${WORK}/trace" "${folder}/${name}.trace")
    file(WRITE "${folder}/${name}.log" "${native_log}")
    message(STATUS "wrote ${folder}/${name}.trace and ${name}.log")
    return()
endif()

set(failures "")
pickup_same_text("${folder}/${name}.trace" "${WORK}/trace" same)
if(NOT same)
    list(APPEND failures "the trace differs from ${name}.trace")
endif()
pickup_same_text("${folder}/${name}.log" "${WORK}/double.normalised.log" same)
if(NOT same)
    list(APPEND failures "the double's log differs from ${name}.log")
endif()

# What the double received is what the trace says was sent: line for line but for the pauses
# and the end, which never reach a pad, and the bitmap handles, one native bitmap a picture.
# Events are left out: the trace writes each where it is handled, the double where it raised
# it, and one raised once the close has begun is in the double's log alone (both files above
# hold them).
list(FILTER trace EXCLUDE REGEX "^(pause [0-9]+|end|event [0-9]+)$")
list(FILTER received EXCLUDE REGEX "^event [0-9]+$")
list(LENGTH trace sent)
list(LENGTH received got)
if(NOT sent EQUAL got)
    list(APPEND failures "the trace has ${sent} crossings, the double received ${got}")
else()
    set(pictures "")
    set(natives "")
    math(EXPR last "${sent} - 1")
    foreach(i RANGE ${last})
        list(GET trace ${i} line)
        list(GET received ${i} native)
        if(line MATCHES "^(call 104 .* )I4:([0-9]+)$")
            set(call "${CMAKE_MATCH_1}")
            set(picture "${CMAKE_MATCH_2}")
            if(NOT native MATCHES "^(call 104 .* )I4:(-?[0-9]+)$" OR NOT CMAKE_MATCH_1 STREQUAL call)
                list(APPEND failures "sent [${line}], the double received [${native}]")
                continue()
            endif()
            list(FIND pictures "${picture}" seen_picture)
            list(FIND natives "${CMAKE_MATCH_2}" seen_native)
            if(NOT seen_picture EQUAL seen_native)
                list(APPEND failures "picture ${picture} went as bitmap ${CMAKE_MATCH_2}, which is not its own")
            elseif(seen_picture EQUAL -1)
                list(APPEND pictures "${picture}")
                list(APPEND natives "${CMAKE_MATCH_2}")
            endif()
        elseif(NOT line STREQUAL native)
            list(APPEND failures "sent [${line}], the double received [${native}]")
        endif()
    endforeach()
endif()

if(failures)
    list(JOIN failures "\n" listed)
    message(FATAL_ERROR "${name} on the registered pad:\n${listed}\nstderr: ${errors}")
endif()
