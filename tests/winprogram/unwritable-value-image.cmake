# pickup-replay.exe under EMULATOR where a folder (holding a file) stands at the value image
# BLOCKED: the run must end with one message naming that file and the reason, exit status 1, and
# leave nothing behind but what was there and the images written whole before BLOCKED. With
# EARLIER (a scenario of SCENARIOS), that scenario's run first fills the folder, and its images
# after BLOCKED must stay as they were. Unix permissions would not do as the obstacle: CI runs as
# root. Nothing of the Begin may reach the pad: the trace is the start-up's alone.
# -DREPLAY=... -DEMULATOR=... -DSCENARIOS=... -DWORK=... -DBLOCKED=NAME.BMP [-DEARLIER=NAME]
include(${CMAKE_CURRENT_LIST_DIR}/../support/checks.cmake)
set(scenario "${SCENARIOS}/signed-pickup.txt")
# In the order Begin writes them.
set(images PNums.BMP Name.BMP Insurance.BMP)
list(FIND images "${BLOCKED}" blockedAt)
if(blockedAt LESS 0)
    message(FATAL_ERROR "BLOCKED must be one of ${images}")
endif()

file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}/reference" "${WORK}/startup" "${WORK}/run")
file(WRITE "${WORK}/startup.txt" "snapshot started\n")

# replay(FOLDER EXPECTED_STATUS ARG...)
function(replay folder wanted)
    execute_process(
        COMMAND ${EMULATOR} "${REPLAY}" ${ARGN}
        WORKING_DIRECTORY "${WORK}/${folder}"
        RESULT_VARIABLE status
        ERROR_VARIABLE errors)
    if(NOT status EQUAL wanted)
        message(FATAL_ERROR "pickup-replay in ${folder} exited with ${status}, not ${wanted}: ${errors}")
    endif()
    set(errors "${errors}" PARENT_SCOPE)
endfunction()

# The scenario's images in a folder that takes them, and what start-up alone sends to the pad.
replay(reference 0 "${scenario}")
replay(startup 0 "${WORK}/startup.txt" --trace "${WORK}/startup.trace" --frames frames)

set(wantedEntries "${BLOCKED}" "${BLOCKED}/inside.txt")
if(EARLIER)
    replay(run 0 "${SCENARIOS}/${EARLIER}.txt")
    file(MAKE_DIRECTORY "${WORK}/earlier")
    foreach(image ${images})
        file(COPY_FILE "${WORK}/run/${image}" "${WORK}/earlier/${image}")
    endforeach()
    file(REMOVE "${WORK}/run/${BLOCKED}")
endif()
file(MAKE_DIRECTORY "${WORK}/run/${BLOCKED}")
file(WRITE "${WORK}/run/${BLOCKED}/inside.txt" "kept\n")

replay(run 1 "${scenario}" --trace "${WORK}/failing.trace")

# Wine shows the folder as Z: followed by its Unix path.
string(REPLACE "/" "\\" shownPath "Z:${WORK}/run/${BLOCKED}")
set(prefix "pickup-replay: cannot write value image \"${shownPath}\": ")
string(FIND "${errors}" "${prefix}" at)
set(reason "")
if(at EQUAL 0)
    string(LENGTH "${prefix}" prefixLength)
    string(SUBSTRING "${errors}" ${prefixLength} -1 reason)
endif()
# The system's text for a refused access: Wine's wording, or Windows' own.
if(NOT reason MATCHES "^[Aa]ccess (is )?denied\\.?\n$")
    message(FATAL_ERROR "the message is not the one line \"${prefix}Access denied\":\n${errors}")
endif()
message(STATUS "message: ${errors}")

# Images before the blocked one are whole and the scenario's own; those after it are the
# earlier run's, untouched, or absent.
set(index 0)
foreach(image ${images})
    if(index LESS blockedAt)
        list(APPEND wantedEntries "${image}")
        set(source reference)
    elseif(index GREATER blockedAt AND EARLIER)
        list(APPEND wantedEntries "${image}")
        set(source earlier)
        file(READ "${WORK}/reference/${image}" ours HEX)
        file(READ "${WORK}/earlier/${image}" theirs HEX)
        if(ours STREQUAL theirs)
            message(FATAL_ERROR "${EARLIER} writes the same ${image} as ${scenario}: pick an earlier run that tells them apart")
        endif()
    else()
        set(source "")
    endif()
    if(source)
        file(READ "${WORK}/${source}/${image}" wanted HEX)
        file(READ "${WORK}/run/${image}" actual HEX)
        if(NOT actual STREQUAL wanted)
            message(FATAL_ERROR "${image} is not the ${source} run's")
        endif()
    endif()
    math(EXPR index "${index} + 1")
endforeach()

# Nothing else, under any name: no partial image, no temporary file.
file(GLOB_RECURSE entries LIST_DIRECTORIES true RELATIVE "${WORK}/run" "${WORK}/run/*")
list(SORT entries)
list(SORT wantedEntries)
if(NOT entries STREQUAL wantedEntries)
    message(FATAL_ERROR "the folder holds [${entries}], not [${wantedEntries}]")
endif()
file(READ "${WORK}/run/${BLOCKED}/inside.txt" inside)
if(NOT inside STREQUAL "kept\n")
    message(FATAL_ERROR "the file in the folder ${BLOCKED} changed")
endif()

pickup_same_text("${WORK}/startup.trace" "${WORK}/failing.trace" same)
if(NOT same)
    message(FATAL_ERROR "the failing run sent more to the pad than start-up")
endif()
