# Runs one scenario through the Linux build's pickup-replay and through the Windows one (under
# EMULATOR), each in a fresh folder with --frames, and compares what they wrote: the traces byte
# for byte, the value images and frames with COMPARE (image-compare, under EMULATOR too). Both
# draw with the same font files (Liberation 2: fontconfig's choice for "Arial" on Linux, the
# prefix's QT_QPA_FONTDIR under Wine), so every pixel must match.
# -DLINUX_REPLAY=... -DREPLAY=... -DEMULATOR=... -DCOMPARE=... -DSCENARIO=... -DWORK=...
include(${CMAKE_CURRENT_LIST_DIR}/../support/checks.cmake)
if(NOT LINUX_REPLAY OR NOT EXISTS "${LINUX_REPLAY}")
    message(FATAL_ERROR "the Linux build's pickup-replay (\"${LINUX_REPLAY}\") is missing: build the release "
                        "preset first (scripts/configure release && cmake --build --preset release)")
endif()
get_filename_component(name "${SCENARIO}" NAME_WE)
file(REMOVE_RECURSE "${WORK}")

# run(SIDE PROGRAM...): one run in WORK/SIDE, which must go through and leave no temporary file.
function(run side)
    file(MAKE_DIRECTORY "${WORK}/${side}")
    execute_process(
        COMMAND ${ARGN} "${SCENARIO}" --trace trace --frames frames
        WORKING_DIRECTORY "${WORK}/${side}"
        RESULT_VARIABLE status
        ERROR_VARIABLE errors)
    if(NOT status EQUAL 0)
        message(FATAL_ERROR "${side} pickup-replay ${name} exited with ${status}: ${errors}")
    endif()
    file(GLOB_RECURSE left "${WORK}/${side}/*.tmp")
    if(left)
        message(FATAL_ERROR "${side} pickup-replay left temporary files behind: ${left}")
    endif()
endfunction()

run(linux "${LINUX_REPLAY}")
run(windows ${EMULATOR} "${REPLAY}")

pickup_same_text("${WORK}/linux/trace" "${WORK}/windows/trace" same)
if(NOT same)
    message(FATAL_ERROR "the Windows trace of ${name} differs from the Linux one")
endif()

execute_process(
    COMMAND ${EMULATOR} "${COMPARE}" linux windows
    WORKING_DIRECTORY "${WORK}"
    RESULT_VARIABLE status
    OUTPUT_VARIABLE report
    ERROR_VARIABLE errors)
message("${report}${errors}")
if(NOT status EQUAL 0)
    message(FATAL_ERROR "the Windows pictures of ${name} differ from the Linux ones (linux: ${LINUX_REPLAY}; "
                        "rebuild the release preset if the sources changed since)")
endif()
