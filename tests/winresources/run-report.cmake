# One file's resources as resource-report reads them under Wine, against its expected text.
# -DWINE_RUN=cmake/wine-run -DREPORT=resource-report.exe -DFILE=the file -DEXPECTED=FILE.txt
# -DVERSION=0.1 -DFILE_VERSION=0.1.0.0 -DBITS=64 -DWORK=...  (WINEPREFIX from the environment)
include(${CMAKE_CURRENT_LIST_DIR}/../support/checks.cmake)
cmake_policy(VERSION 3.25)

file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}")
execute_process(COMMAND "${WINE_RUN}" "${REPORT}" "Z:${FILE}"
    TIMEOUT 60
    RESULT_VARIABLE status
    OUTPUT_FILE "${WORK}/report.txt"
    ERROR_VARIABLE errors)
if(NOT status STREQUAL "0")
    message(FATAL_ERROR "resource-report ended with ${status}: ${errors}")
endif()
# Wine's console hands on the program's lines with CR LF.
file(READ "${WORK}/report.txt" report)
string(REPLACE "\r\n" "\n" report "${report}")
file(WRITE "${WORK}/report.txt" "${report}")
configure_file("${EXPECTED}" "${WORK}/expected.txt" @ONLY)
pickup_same_text("${WORK}/expected.txt" "${WORK}/report.txt" same)
if(NOT same)
    message(FATAL_ERROR "${FILE}'s resources differ from ${EXPECTED} (shown above; the report is ${WORK}/report.txt)")
endif()
