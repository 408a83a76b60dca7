# What the tests' CMake scripts (run with cmake -P) share:
#   include(${CMAKE_CURRENT_LIST_DIR}/../support/checks.cmake)
# Its functions keep the policies they are defined under, whatever the includer sets.
cmake_policy(VERSION 3.25)

# pickup_same_text(WANTED_FILE ACTUAL_FILE OUT): OUT is TRUE when both files hold the same text;
# when they do not, diff -u shows how, on the test's output.
function(pickup_same_text wanted actual out)
    file(READ "${wanted}" wanted_text)
    file(READ "${actual}" actual_text)
    if(wanted_text STREQUAL actual_text)
        set(${out} TRUE PARENT_SCOPE)
    else()
        execute_process(COMMAND diff -u "${wanted}" "${actual}")
        set(${out} FALSE PARENT_SCOPE)
    endif()
endfunction()

# pickup_row_fields(ROW NAME...): a table row's fields, split at |, into the caller's variables
# of those names, in order.
function(pickup_row_fields row)
    string(REPLACE "|" ";" fields "${row}")
    set(index 0)
    foreach(name IN LISTS ARGN)
        list(GET fields ${index} value)
        set(${name} "${value}" PARENT_SCOPE)
        math(EXPR index "${index} + 1")
    endforeach()
endfunction()

# pickup_fail_on("${failures}"): ends the script with every failure of the list, one a line,
# when there is any.
function(pickup_fail_on failures)
    if(failures)
        list(JOIN failures "\n" listed)
        message(FATAL_ERROR "${listed}")
    endif()
endfunction()

# pickup_native_bitmaps(TEXT OUT): the pad control double's log with each DrawBitmap's native
# bitmap handle written as I4:HBITMAP, since its value is the system's.
function(pickup_native_bitmaps text out)
    string(REGEX REPLACE "(call 104 [^\n]* )I4:-?[0-9]+(\n|$)" "\\1I4:HBITMAP\\2" text "${text}")
    set(${out} "${text}" PARENT_SCOPE)
endfunction()

# pickup_wine_run(WHAT [ENVIRONMENT VAR=VALUE...] [WORKING_DIRECTORY DIR] [TIMEOUT SECONDS]
#                 [EXPECT STATUS] [OUTPUT_VARIABLE OUT] [ERROR_VARIABLE ERR] COMMAND PROGRAM [ARG...]):
# runs a Windows program under cmake/wine-run (the caller's WINE_RUN; WINEPREFIX comes from the
# environment, as execute_process does not use the build's emulator), with the variables given
# added to its environment, for at most TIMEOUT seconds (120). What it printed goes to OUT and
# ERR. A status other than STATUS (0) ends the script, naming WHAT and saying what it printed.
function(pickup_wine_run what)
    cmake_parse_arguments(PARSE_ARGV 1 arg "" "WORKING_DIRECTORY;TIMEOUT;EXPECT;OUTPUT_VARIABLE;ERROR_VARIABLE"
                          "ENVIRONMENT;COMMAND")
    if(NOT WINE_RUN)
        message(FATAL_ERROR "pickup_wine_run: set WINE_RUN to cmake/wine-run")
    endif()
    if(NOT arg_COMMAND)
        message(FATAL_ERROR "pickup_wine_run: ${what} has no COMMAND")
    endif()
    if(NOT DEFINED arg_TIMEOUT)
        set(arg_TIMEOUT 120)
    endif()
    if(NOT DEFINED arg_EXPECT)
        set(arg_EXPECT 0)
    endif()
    set(folder "")
    if(arg_WORKING_DIRECTORY)
        set(folder WORKING_DIRECTORY "${arg_WORKING_DIRECTORY}")
    endif()
    execute_process(
        COMMAND ${CMAKE_COMMAND} -E env ${arg_ENVIRONMENT} "${WINE_RUN}" ${arg_COMMAND}
        ${folder}
        TIMEOUT ${arg_TIMEOUT}
        RESULT_VARIABLE status
        OUTPUT_VARIABLE printed
        ERROR_VARIABLE errors)
    if(NOT status STREQUAL "${arg_EXPECT}")
        set(said "")
        if(NOT printed STREQUAL "")
            string(APPEND said "\nit printed:\n${printed}")
        endif()
        message(FATAL_ERROR "${what} ended with ${status}, not ${arg_EXPECT}: ${errors}${said}")
    endif()
    if(arg_OUTPUT_VARIABLE)
        set(${arg_OUTPUT_VARIABLE} "${printed}" PARENT_SCOPE)
    endif()
    if(arg_ERROR_VARIABLE)
        set(${arg_ERROR_VARIABLE} "${errors}" PARENT_SCOPE)
    endif()
endfunction()
