# Runs pickup-replay on one scenario under memcheck in a fresh working folder; fails on a
# memory error, a definite leak, a failed run or a trace other than the expected one.
# -DVALGRIND=... -DREPLAY=... -DSCENARIO=... -DEXPECTED=... -DWORK=...
include(${CMAKE_CURRENT_LIST_DIR}/../support/checks.cmake)
file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}")
set(log "${WORK}/memcheck.log")
# memcheck's report goes to its own file so the program's stderr stays apart from it.
execute_process(
    COMMAND "${VALGRIND}" --tool=memcheck --error-exitcode=1 --leak-check=full
            --errors-for-leak-kinds=definite --track-origins=yes --num-callers=40
            "--log-file=${log}"
            "${REPLAY}" "${SCENARIO}" --trace "${WORK}/trace"
    WORKING_DIRECTORY "${WORK}"
    RESULT_VARIABLE status
    ERROR_VARIABLE errors)

if(NOT EXISTS "${log}")
    message(FATAL_ERROR "valgrind wrote no report (status ${status}): ${errors}")
endif()
file(READ "${log}" report)
string(REGEX MATCHALL "[^\n]*(ERROR SUMMARY|LEAK SUMMARY|definitely lost|indirectly lost|possibly lost|still reachable|suppressed:)[^\n]*" summary "${report}")
list(JOIN summary "\n" summary)
message(STATUS "memcheck:\n${summary}")

if(NOT status EQUAL 0)
    # Exit status 1 is both memcheck's error status and pickup-replay's failure: show both.
    message(FATAL_ERROR "memcheck run exited with ${status}\n--- program stderr\n${errors}\n--- memcheck report\n${report}")
endif()
if(NOT report MATCHES "ERROR SUMMARY: 0 errors")
    message(FATAL_ERROR "memcheck reported errors:\n${report}")
endif()

pickup_same_text("${EXPECTED}" "${WORK}/trace" same)
if(NOT same)
    message(FATAL_ERROR "the trace under memcheck differs from ${EXPECTED}")
endif()
