# pickup-replay's command line: help and version exit 0 on stdout; a usage error (an unknown
# option, a missing value, no scenario, two scenarios, a pad this system has not) prints the
# usage on stderr and exits 2, as a scenario error does. Qt's own options are not among ours.
# -DREPLAY=...
include(${CMAKE_CURRENT_LIST_DIR}/../support/checks.cmake)
set(cases
    "help|0|Usage:|--help"
    "short help|0|Usage:|-h"
    "version|0|pickup-replay [0-9]|--version"
    "unknown option|2|Unknown option 'bogus'.*Usage:|--bogus x.txt"
    "missing value|2|Missing value after '--trace'.*Usage:|x.txt --trace"
    "no scenario|2|no scenario given.*Usage:|--real-time"
    "two scenarios|2|only one scenario.*Usage:|a.txt b.txt"
    "Qt's help is not ours|2|Unknown option 'help-all'|--help-all"
    "Qt's platform is not ours|2|Unknown option.*Usage:|-platform xcb x.txt"
    "nor is its style|2|Unknown option.*Usage:|-style fusion x.txt"
    "the pad control is Windows' alone|2|--pad com drives a registered pad control, which only Windows has.*Usage:|--pad com x.txt"
    "an unknown pad|2|--pad is sim, com or com:PROGID, not .bogus..*Usage:|--pad=bogus x.txt"
    "a named control is Windows' alone|2|--pad com drives a registered pad control, which only Windows has.*Usage:|--pad com:PickupDemo.SimulatedPad x.txt"
    "a named control without its name|2|--pad com: needs the ProgID of a registered pad control.*Usage:|--pad com: x.txt"
    "the simulated pad by name|2|missing.txt: cannot read scenario|--pad sim missing.txt"
    "a text limit that is no number|2|--trace-text-limit is a number of bytes from 1 to 67108864, not .abc..*Usage:|--trace-text-limit abc x.txt"
    "a text limit of 0|2|--trace-text-limit is a number of bytes from 1 to 67108864, not .0..*Usage:|--trace-text-limit 0 x.txt"
    "a negative text limit|2|--trace-text-limit is a number of bytes from 1 to 67108864, not .-5..*Usage:|--trace-text-limit=-5 x.txt"
    "a text limit past the longest text|2|--trace-text-limit is a number of bytes from 1 to 67108864, not .67108865..*Usage:|--trace-text-limit 67108865 x.txt"
    "a text limit past 64 bits|2|not .18446744073709551616..*Usage:|--trace-text-limit 18446744073709551616 x.txt"
    "a text limit with a sign|2|not .[+]5..*Usage:|--trace-text-limit +5 x.txt"
    "the largest text limit|2|missing.txt: cannot read scenario|--trace-text-limit 67108864 missing.txt"
    "a log's time without the log|2|--pickup-log-time stamps the record of --pickup-log, which is not given.*Usage:|--pickup-log-time 2027-01-04T08:00:00Z x.txt"
    "a log's version without the log|2|--pickup-log-version stamps the record of --pickup-log, which is not given.*Usage:|--pickup-log-version 1.0 x.txt"
    "a log without its file|2|--pickup-log needs the file to keep the signed pickups in.*Usage:|--pickup-log= x.txt"
    "a log's time that is no time|2|--pickup-log-time is an ISO 8601 time with its zone, such as 2027-01-04T07:55:12.345Z, not .yesterday..*Usage:|--pickup-log a.sqlite --pickup-log-time yesterday x.txt"
    "a log's time without its zone|2|--pickup-log-time is an ISO 8601 time with its zone.*not .2027-01-04T08:00:00..*Usage:|--pickup-log a.sqlite --pickup-log-time 2027-01-04T08:00:00 x.txt"
    "a log's empty version|2|--pickup-log-version needs the version to name.*Usage:|--pickup-log a.sqlite --pickup-log-version= x.txt"
    "a log's stamp, well formed|2|missing.txt: cannot read scenario|--pickup-log a.sqlite --pickup-log-time 2027-01-04T09:00:00+01:00 missing.txt")
set(failures "")
foreach(row IN LISTS cases)
    pickup_row_fields("${row}" name wanted_status wanted_text arguments)
    separate_arguments(arguments UNIX_COMMAND "${arguments}")
    execute_process(COMMAND "${REPLAY}" ${arguments} TIMEOUT 60
                    RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
    if(wanted_status EQUAL 0)
        set(text "${out}")
    else()
        set(text "${err}")
    endif()
    string(REPLACE "\n" " " text "${text}")
    if(NOT status STREQUAL wanted_status OR NOT text MATCHES "${wanted_text}")
        list(APPEND failures "${name}: exit ${status} (wanted ${wanted_status}), stdout [${out}], stderr [${err}]")
    endif()
endforeach()
pickup_fail_on("${failures}")
