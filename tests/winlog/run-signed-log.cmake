# Signed pickups under Wine kept in one signature log: each signed scenario of tests/scenarios
# through pickup-replay.exe --pickup-log on the simulated pad (its trace unchanged by the log),
# signed-pickup on the virtual pad (--pad com:PickupDemo.SimulatedPad) and on the registered
# double (--pad com, playing scenarios/com/signed-pickup.pad). Then pickup-log.exe on that log:
# list --tsv gives every record's fields as the rows say, verify says the chain holds, and
# export --png and --inkml write the ink of our pads and refuse the control's, which is not in
# our format. The records' time and version are fixed, so the listing is exact.
# -DWINE_RUN=cmake/wine-run -DREPLAY=pickup-replay.exe -DLOGTOOL=pickup-log.exe
# -DSCENARIOS=tests/scenarios -DWORK=...  (WINEPREFIX comes from the environment)
include(${CMAKE_CURRENT_LIST_DIR}/../support/checks.cmake)
cmake_policy(VERSION 3.25)

file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}")
set(log "${WORK}/pickups.sqlite")
set(time 2027-01-04T08:00:00.000Z)
set(stamp --pickup-log "Z:${log}" --pickup-log-time ${time} --pickup-log-version 9.8.7)
set(tab "\t")

# scenario|--pad|name|prescription|insurer|easy-off caps|decline counselling|pad|ProgID|points|strokes
set(rows
    "signed-pickup|sim|Jane Doe|112233445|CBA Group|yes|no|simulated||5|1"
    "clear-while-signing|sim|John Doe|123456789|XYZ Insurance|no|no|simulated||3|1"
    "repeated-begin|sim|Dan Pellor|555555555|CBA Group|no|no|simulated||3|1"
    "unsigned-then-signed|sim|Carl Ostby|998877665|ZZZ Insurance|no|yes|simulated||4|1"
    "signed-pickup|com:PickupDemo.SimulatedPad|Jane Doe|112233445|CBA Group|yes|no|virtual|PickupDemo.SimulatedPad|5|1"
    "com/signed-pickup|com|Jane Doe|112233445|CBA Group|yes|no|control|PENVOXLib.Penvox||")

set(failures "")
set(expected "number${tab}time_utc${tab}local_offset${tab}customer_name${tab}prescription_number${tab}insurance_provider${tab}easy_off_caps${tab}decline_counseling${tab}pad${tab}prog_id${tab}points${tab}strokes\n")
set(number 0)
foreach(row IN LISTS rows)
    pickup_row_fields("${row}" scenario pad name prescription insurer caps counselling kind progid points strokes)
    math(EXPR number "${number} + 1")
    set(environment "")
    if(pad STREQUAL "com")
        list(APPEND environment "PENVOXDOUBLE_SCRIPT=Z:${SCENARIOS}/${scenario}.pad")
    endif()
    string(REPLACE "/" "-" folder "${number}-${scenario}")
    file(MAKE_DIRECTORY "${WORK}/${folder}")
    pickup_wine_run("pickup-replay.exe ${scenario} --pad ${pad} --pickup-log"
        ENVIRONMENT ${environment}
        WORKING_DIRECTORY "${WORK}/${folder}"
        COMMAND "${REPLAY}" "Z:${SCENARIOS}/${scenario}.txt" --pad ${pad} --trace "Z:${WORK}/${folder}/trace" ${stamp})
    if(pad STREQUAL "sim")
        file(READ "${SCENARIOS}/${scenario}.trace" wanted_trace)
        file(READ "${WORK}/${folder}/trace" trace)
        if(NOT trace STREQUAL wanted_trace)
            list(APPEND failures "${scenario}: the trace with the log is not ${scenario}.trace (${WORK}/${folder}/trace)")
        endif()
    endif()
    string(APPEND expected "${number}${tab}${time}${tab}+00:00${tab}${name}${tab}${prescription}${tab}${insurer}${tab}${caps}${tab}${counselling}${tab}${kind}${tab}${progid}${tab}${points}${tab}${strokes}\n")
endforeach()

pickup_wine_run("pickup-log.exe list --tsv" OUTPUT_VARIABLE listed COMMAND "${LOGTOOL}" --log "Z:${log}" list --tsv)
string(REPLACE "\r\n" "\n" listed "${listed}")
if(NOT listed STREQUAL expected)
    file(WRITE "${WORK}/expected.tsv" "${expected}")
    file(WRITE "${WORK}/listed.tsv" "${listed}")
    execute_process(COMMAND diff -u "${WORK}/expected.tsv" "${WORK}/listed.tsv")
    list(APPEND failures "pickup-log.exe list --tsv is not the records of the rows")
endif()

pickup_wine_run("pickup-log.exe verify" OUTPUT_VARIABLE verdict COMMAND "${LOGTOOL}" --log "Z:${log}" verify)
string(REPLACE "\r\n" "\n" verdict "${verdict}")
if(NOT verdict STREQUAL "the chain holds: ${number} records\n")
    list(APPEND failures "pickup-log.exe verify said [${verdict}], not that the chain of ${number} records holds")
endif()

# The simulated pad's ink and the virtual pad's as a picture and as InkML; the control's text is
# not ours, so there is none to export, and nothing is written.
foreach(record 1 5)
    pickup_wine_run("pickup-log.exe export ${record} --png" COMMAND "${LOGTOOL}" --log "Z:${log}" export ${record} --png "Z:${WORK}/${record}.png")
    file(READ "${WORK}/${record}.png" signature LIMIT 8 HEX)
    if(NOT signature STREQUAL "89504e470d0a1a0a")
        list(APPEND failures "record ${record}: export --png wrote no PNG (it begins ${signature})")
    endif()
    pickup_wine_run("pickup-log.exe export ${record} --inkml" COMMAND "${LOGTOOL}" --log "Z:${log}" export ${record} --inkml "Z:${WORK}/${record}.inkml")
    file(READ "${WORK}/${record}.inkml" inkml)
    string(REGEX MATCHALL "<trace[ >]" traces "${inkml}")
    list(LENGTH traces count)
    if(NOT inkml MATCHES "<ink " OR NOT count EQUAL 1)
        list(APPEND failures "record ${record}: export --inkml wrote no InkML of one stroke")
    endif()
endforeach()
pickup_wine_run("pickup-log.exe export ${number} --png, a control's text" EXPECT 1 ERROR_VARIABLE refused
    COMMAND "${LOGTOOL}" --log "Z:${log}" export ${number} --png "Z:${WORK}/control.png")
if(EXISTS "${WORK}/control.png" OR NOT refused MATCHES "^pickup-log: ")
    list(APPEND failures "record ${number}: export --png of a control's text wrote a file or said [${refused}]")
endif()

pickup_fail_on("${failures}")
message(STATUS "${number} records kept under Wine; ${verdict}")
