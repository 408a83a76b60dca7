# Runs one scenario through pickup-replay in a fresh working folder and compares its trace with
# the expected one beside the scenario (NAME.trace). With UPDATE=ON it writes that file instead.
# -DREPLAY=... -DSCENARIO=... -DWORK=... [-DEMULATOR=...]
# EMULATOR runs a REPLAY built for another system (cmake/wine-run for the Windows build's):
# execute_process knows nothing of the build's cross-compiling emulator.
include(${CMAKE_CURRENT_LIST_DIR}/../support/checks.cmake)
get_filename_component(name "${SCENARIO}" NAME_WE)
get_filename_component(folder "${SCENARIO}" DIRECTORY)
set(expected "${folder}/${name}.trace")
file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}")
execute_process(
    COMMAND ${EMULATOR} "${REPLAY}" "${SCENARIO}" --trace "${WORK}/trace"
    WORKING_DIRECTORY "${WORK}"
    RESULT_VARIABLE status
    ERROR_VARIABLE errors)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "pickup-replay ${name} exited with ${status}: ${errors}")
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
    message(FATAL_ERROR "trace of ${name} differs from ${expected}")
endif()
