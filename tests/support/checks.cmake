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
