# pickup-demo with no display at all: one line that says so and where to turn, exit 1, rather
# than Qt's abort. -DDEMO=...
execute_process(
    COMMAND ${CMAKE_COMMAND} -E env --unset=DISPLAY --unset=WAYLAND_DISPLAY --unset=QT_QPA_PLATFORM "${DEMO}"
    RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err TIMEOUT 60)
set(wanted "pickup-demo: no display to open the window on (neither DISPLAY nor WAYLAND_DISPLAY is set); pickup-replay acts out a pickup without one\n")
if(NOT status EQUAL 1 OR NOT err STREQUAL wanted OR NOT out STREQUAL "")
    message(FATAL_ERROR "exit ${status}, stdout [${out}], stderr [${err}]")
endif()
