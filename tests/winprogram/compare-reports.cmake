# image-compare must see what differs, or the comparisons of the Linux and Windows runs prove
# nothing. Two scenarios that differ in name and number but not in insurer, one frame missing on
# one side and one more on the other: each must be told, and only those.
# -DREPLAY=... -DEMULATOR=... -DCOMPARE=... -DSCENARIOS=... -DWORK=...
file(REMOVE_RECURSE "${WORK}")
foreach(side a b)
    file(MAKE_DIRECTORY "${WORK}/${side}")
endforeach()

function(replay side scenario)
    execute_process(
        COMMAND ${EMULATOR} "${REPLAY}" "${SCENARIOS}/${scenario}.txt" --frames frames
        WORKING_DIRECTORY "${WORK}/${side}"
        RESULT_VARIABLE status
        ERROR_VARIABLE errors)
    if(NOT status EQUAL 0)
        message(FATAL_ERROR "pickup-replay ${scenario} exited with ${status}: ${errors}")
    endif()
endfunction()
replay(a signed-pickup)       # Jane Doe, 112233445, CBA Group
replay(b repeated-begin)      # ... then Dan Pellor, 555555555, CBA Group
file(REMOVE "${WORK}/b/frames/pause-1.png")
file(COPY_FILE "${WORK}/b/frames/pause-2.png" "${WORK}/b/frames/extra.png")

execute_process(
    COMMAND ${EMULATOR} "${COMPARE}" a b
    WORKING_DIRECTORY "${WORK}"
    RESULT_VARIABLE status
    OUTPUT_VARIABLE report
    ERROR_VARIABLE errors)
message("${report}${errors}")
if(NOT status EQUAL 1)
    message(FATAL_ERROR "image-compare exited with ${status}, not 1")
endif()
set(box "differ, in x [0-9]+\\.\\.[0-9]+, y [0-9]+\\.\\.[0-9]+, the first at \\([0-9]+, [0-9]+\\): expected #[0-9a-f]+, got #[0-9a-f]+")
set(bytes "\\([0-9]+ bytes, expected [0-9]+ bytes\\)")
set(wanted
    "Insurance.BMP: same\n"
    "Name.BMP: [0-9]+ of 1365 pixels ${box} ${bytes}\n"
    "PNums.BMP: [0-9]+ of 780 pixels ${box} ${bytes}\n"
    "frames/pause-1.png: only in a\n"
    "frames/pause-2.png: [0-9]+ of 76800 pixels ${box}\n"
    "frames/extra.png: only in b\n"
    "5 of 6 pictures differ\n")
string(JOIN "" wanted ${wanted})
if(NOT report MATCHES "^${wanted}$")
    message(FATAL_ERROR "image-compare's report is not the one expected")
endif()
