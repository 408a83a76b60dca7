# pickup-replay --trace-text-limit: signed-pickup's trace with its ink text (108 bytes, the only
# text past 60) by its size and SHA-256, every other byte as the whole trace has it.
# -DREPLAY=... -DSCENARIOS=tests/scenarios -DWORK=...
include(${CMAKE_CURRENT_LIST_DIR}/../support/checks.cmake)

file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}")
execute_process(COMMAND "${REPLAY}" "${SCENARIOS}/signed-pickup.txt" --trace "${WORK}/trace" --trace-text-limit 60
                WORKING_DIRECTORY "${WORK}" TIMEOUT 60 RESULT_VARIABLE status ERROR_VARIABLE err)
if(NOT status EQUAL 0)
    pickup_fail_on("exit ${status}, stderr [${err}]")
endif()

set(ink "velnor-ink 1\nink 1 5\nstroke 5\n30 200 1.000 0\n40 190 1.000 5\n55 205 1.000 10\n70 195 1.000 15\n90 200 1.000 20\n")
string(SHA256 digest "${ink}")
string(LENGTH "${ink}" bytes)
string(REPLACE "\n" "\\n" quoted "${ink}")
file(READ "${SCENARIOS}/signed-pickup.trace" expected)
string(FIND "${expected}" "S:\"${quoted}\"" at)
if(at LESS 0)
    pickup_fail_on("signed-pickup.trace holds no ink text: the test's ink is not the scenario's")
endif()
string(REPLACE "S:\"${quoted}\"" "S:<${bytes} bytes sha256:${digest}>" expected "${expected}")
file(READ "${WORK}/trace" got)
if(NOT got STREQUAL expected)
    pickup_fail_on("the trace is not the whole trace with the ink by its digest:\n${got}")
endif()
