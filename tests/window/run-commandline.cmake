# pickup-demo's command line, answered before any display is looked for: --version on stdout,
# exit 0; --pad refused here, where no pad control is ever registered, and a --pad without its
# ProgID or given twice, each one line on stderr, exit 1; so is a --pickup-log without its file or
# given twice, or beside --no-pickup-log.
# A row: name | exit status | stdout or stderr (a regular expression) | arguments. -DDEMO=...
include(${CMAKE_CURRENT_LIST_DIR}/../support/checks.cmake)
set(cases
    "version|0|^pickup-demo [0-9]|--version"
    "a named control|1|^pickup-demo: --pad names a registered pad control, which only Windows has. here the program runs on the simulated pad\n$|--pad PickupDemo.SimulatedPad"
    "the pad maker's control|1|only Windows has|--pad PENVOXLib.Penvox"
    "no ProgID|1|^pickup-demo: --pad needs the ProgID of a registered pad control\n$|--pad"
    "twice|1|^pickup-demo: --pad is given once\n$|--pad A --pad B"
    "a log without its file|1|^pickup-demo: --pickup-log needs the file to keep the signed pickups in\n$|--pickup-log"
    "a log named twice|1|^pickup-demo: --pickup-log is given once\n$|--pickup-log a --pickup-log b"
    "a log and none|1|^pickup-demo: --pickup-log names the log and --no-pickup-log keeps none: give one of them\n$|--no-pickup-log --pickup-log a")
set(failures "")
foreach(row IN LISTS cases)
    pickup_row_fields("${row}" name wanted_status wanted_text arguments)
    separate_arguments(arguments UNIX_COMMAND "${arguments}")
    execute_process(
        COMMAND ${CMAKE_COMMAND} -E env --unset=DISPLAY --unset=WAYLAND_DISPLAY --unset=QT_QPA_PLATFORM "${DEMO}" ${arguments}
        TIMEOUT 60 RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
    if(wanted_status EQUAL 0)
        set(text "${out}")
    else()
        set(text "${err}")
    endif()
    if(NOT status STREQUAL wanted_status OR NOT text MATCHES "${wanted_text}")
        list(APPEND failures "${name}: exit ${status} (wanted ${wanted_status}), stdout [${out}], stderr [${err}]")
    endif()
endforeach()
pickup_fail_on("${failures}")
