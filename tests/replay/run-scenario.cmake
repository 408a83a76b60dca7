# Runs one scenario through pickup-replay in a fresh working folder and compares its trace with
# the expected one beside the scenario (NAME.trace). With UPDATE=ON it writes that file instead.
# -DREPLAY=... -DSCENARIO=... -DWORK=... [-DEMULATOR=...] [-DPAD=...] [-DENVIRONMENT=VAR=VALUE;...]
# EMULATOR runs a REPLAY built for another system (cmake/wine-run for the Windows build's):
# execute_process knows nothing of the build's cross-compiling emulator. PAD is given to --pad
# (com:PickupDemo.SimulatedPad: the same trace through the virtual pad), ENVIRONMENT is set for
# the run.
include(${CMAKE_CURRENT_LIST_DIR}/../support/checks.cmake)
get_filename_component(name "${SCENARIO}" NAME_WE)
get_filename_component(folder "${SCENARIO}" DIRECTORY)
set(expected "${folder}/${name}.trace")
file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}")
set(pad_arguments "")
if(PAD)
    if(UPDATE)
        message(FATAL_ERROR "the expected traces are the simulated pad's: update them without PAD")
    endif()
    set(pad_arguments --pad "${PAD}")
endif()
list(JOIN pad_arguments " " shown_pad)
set(environment "")
if(ENVIRONMENT)
    set(environment ${CMAKE_COMMAND} -E env ${ENVIRONMENT})
endif()
execute_process(
    COMMAND ${environment} ${EMULATOR} "${REPLAY}" "${SCENARIO}" --trace "${WORK}/trace" ${pad_arguments}
    WORKING_DIRECTORY "${WORK}"
    RESULT_VARIABLE status
    ERROR_VARIABLE errors)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "pickup-replay ${name} ${shown_pad} exited with ${status}: ${errors}")
endif()
file(GLOB left LIST_DIRECTORIES true "${WORK}/.*.tmp" "${WORK}/*.tmp")
if(left)
    message(FATAL_ERROR "temporary files were left behind: ${left}")
endif()
if(UPDATE)
    file(COPY_FILE "${WORK}/trace" "${expected}")
    message(STATUS "wrote ${expected}")
    return()
endif()
pickup_same_text("${expected}" "${WORK}/trace" same)
if(NOT same)
    message(FATAL_ERROR "trace of ${name} ${shown_pad} differs from ${expected}")
endif()
