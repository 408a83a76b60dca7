# The system's script host (cscript, its VBScript engine) of the build's bitness runs pad.vbs on
# the virtual pad registered in the tests' prefix: what it prints must equal pad.out, and the
# pad's log of what it received (PICKUPDEMO_SIMULATEDPAD_LOG), every argument with its VARTYPE,
# must equal pad.log. With UPDATE=ON the two expected files are written instead.
# -DWINE_RUN=cmake/wine-run -DCSCRIPT=C:\windows\...\cscript.exe -DFOLDER=tests/winscript -DWORK=...
# (WINEPREFIX comes from the environment)
include(${CMAKE_CURRENT_LIST_DIR}/../support/checks.cmake)
cmake_policy(VERSION 3.25)

file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}")
pickup_wine_run("cscript pad.vbs"
    ENVIRONMENT "PICKUPDEMO_SIMULATEDPAD_LOG=Z:${WORK}/pad.log"
    WORKING_DIRECTORY "${WORK}"
    OUTPUT_VARIABLE printed
    ERROR_VARIABLE errors
    COMMAND "${CSCRIPT}" //NoLogo "Z:${FOLDER}/pad.vbs")
string(REPLACE "\r\n" "\n" printed "${printed}")
file(WRITE "${WORK}/pad.out" "${printed}")
if(NOT EXISTS "${WORK}/pad.log")
    message(FATAL_ERROR "the virtual pad wrote no log: ${errors}\ncscript printed:\n${printed}")
endif()

if(UPDATE)
    file(COPY_FILE "${WORK}/pad.out" "${FOLDER}/pad.out")
    file(COPY_FILE "${WORK}/pad.log" "${FOLDER}/pad.log")
    message(STATUS "wrote ${FOLDER}/pad.out and pad.log")
    return()
endif()
set(failures "")
foreach(made pad.out pad.log)
    pickup_same_text("${FOLDER}/${made}" "${WORK}/${made}" same)
    if(NOT same)
        list(APPEND failures "${made} differs from the expected one")
    endif()
endforeach()
pickup_fail_on("${failures}")
