# pickup-demo opens its signature log, pickups.sqlite in its working folder, before any window:
# a file there that is not a pickup log ends the program at once with one message naming it,
# exit 1, the file untouched. -DDEMO=... -DWORK=...
file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}" "${WORK}/runtime")
# Qt warns on stderr without a runtime folder of the user's: the one message must be all.
file(CHMOD "${WORK}/runtime" PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)
set(foreign "shopping: milk, bread\n")
file(WRITE "${WORK}/pickups.sqlite" "${foreign}")
execute_process(
    COMMAND ${CMAKE_COMMAND} -E env QT_QPA_PLATFORM=offscreen "XDG_RUNTIME_DIR=${WORK}/runtime" "${DEMO}"
    WORKING_DIRECTORY "${WORK}"
    RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err TIMEOUT 60)
file(READ "${WORK}/pickups.sqlite" after)
string(REGEX MATCHALL "\n" lines "${err}")
list(LENGTH lines line_count)
if(NOT status EQUAL 1 OR NOT err MATCHES "^pickup-demo: .*${WORK}/pickups.sqlite" OR NOT line_count EQUAL 1
   OR NOT after STREQUAL foreign)
    message(FATAL_ERROR "exit ${status}, stdout [${out}], stderr [${err}], the file now [${after}]")
endif()
