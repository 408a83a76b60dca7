# pickup-replay.exe under EMULATOR where a symbolic link stands at each value image's name,
# pointing at a file outside the working folder: the run replaces the links with the new
# images and leaves the files they pointed at as they were (the replace never writes through).
# -DREPLAY=... -DEMULATOR=... -DSCENARIOS=... -DWORK=...
include(${CMAKE_CURRENT_LIST_DIR}/../support/checks.cmake)
set(images PNums.BMP Name.BMP Insurance.BMP)
file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}/reference" "${WORK}/run" "${WORK}/elsewhere")

function(replay folder)
    execute_process(
        COMMAND ${EMULATOR} "${REPLAY}" "${SCENARIOS}/signed-pickup.txt"
        WORKING_DIRECTORY "${WORK}/${folder}"
        RESULT_VARIABLE status
        ERROR_VARIABLE errors)
    if(NOT status EQUAL 0)
        message(FATAL_ERROR "pickup-replay in ${folder} exited with ${status}: ${errors}")
    endif()
endfunction()

replay(reference)
foreach(image ${images})
    file(WRITE "${WORK}/elsewhere/${image}" "not a picture of ours\n")
    file(CREATE_LINK "${WORK}/elsewhere/${image}" "${WORK}/run/${image}" SYMBOLIC)
endforeach()
replay(run)

set(failures "")
foreach(image ${images})
    file(READ "${WORK}/elsewhere/${image}" left)
    if(NOT left STREQUAL "not a picture of ours\n")
        list(APPEND failures "${image}: the file the link pointed at was written through")
    endif()
    if(IS_SYMLINK "${WORK}/run/${image}")
        list(APPEND failures "${image}: still a link")
    else()
        execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files "${WORK}/reference/${image}" "${WORK}/run/${image}"
            RESULT_VARIABLE differs)
        if(differs)
            list(APPEND failures "${image}: not the image a clean run writes")
        endif()
    endif()
endforeach()
file(GLOB left LIST_DIRECTORIES true RELATIVE "${WORK}/run" "${WORK}/run/*" "${WORK}/run/.*")
list(SORT left)
if(NOT left STREQUAL "Insurance.BMP;Name.BMP;PNums.BMP")
    list(APPEND failures "the folder holds [${left}], not the three images alone")
endif()
pickup_fail_on("${failures}")
