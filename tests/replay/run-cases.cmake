# Whole runs of pickup-replay, each in a fresh folder: what is refused as a scenario file (at once,
# without reading it: a hang or a read to the end of /dev/zero fails the row by its timeout),
# the platform Qt is told to use, and the note on the lines a signed OK left unrun.
# -DREPLAY=... -DSCENARIOS=tests/scenarios -DWORK=...
#
# A row: name | environment (for cmake -E env) | scenario | exit status | stderr, exactly
# (@WORK@ stands for the folder, @SEMICOLON@ for what would split the row) | what the run must
# have made:
#   signed   the trace of signed-pickup, and the value images and frames of the offscreen run
#   nothing  no file at all
# Today's rules: rows keep their empty fields, and @WORK@ is left for the rows to replace.
include(${CMAKE_CURRENT_LIST_DIR}/../support/checks.cmake)
cmake_policy(VERSION 3.25)

file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}/runtime")
# Qt warns on stderr without a runtime folder of the user's own.
file(CHMOD "${WORK}/runtime" PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)

execute_process(COMMAND mkfifo "${WORK}/fifo" RESULT_VARIABLE made)
# Sparse: a file over the limit is refused by its size, so none of these is ever read whole.
execute_process(COMMAND truncate -s 16M "${WORK}/limit.txt" COMMAND_ERROR_IS_FATAL ANY)
execute_process(COMMAND truncate -s 17M "${WORK}/sparse.txt" COMMAND_ERROR_IS_FATAL ANY)
execute_process(COMMAND truncate -s 1T "${WORK}/huge.txt" RESULT_VARIABLE cut)
if(NOT made EQUAL 0)
    message(FATAL_ERROR "cannot make the FIFO")
endif()
file(MAKE_DIRECTORY "${WORK}/folder.txt")

file(READ "${SCENARIOS}/signed-pickup.txt" signed)
# signed-pickup's OK is on line 5.
file(WRITE "${WORK}/after-the-end.txt" "${signed}tap 1 2\n\n# a comment\ntap ok\nclose\n")
file(WRITE "${WORK}/one-after-the-end.txt" "${signed}close   # the operator would have closed it\n")

set(not_regular "not a regular file")
set(cases
    "offscreen|QT_QPA_PLATFORM=offscreen|${SCENARIOS}/signed-pickup.txt|0||signed"
    "xcb without a display|--unset=DISPLAY QT_QPA_PLATFORM=xcb|${SCENARIOS}/signed-pickup.txt|0||signed"
    "wayland|QT_QPA_PLATFORM=wayland|${SCENARIOS}/signed-pickup.txt|0||signed"
    "a platform that does not exist|QT_QPA_PLATFORM=bogus|${SCENARIOS}/signed-pickup.txt|0||signed"
    "minimal, which has no fonts|QT_QPA_PLATFORM=minimal|${SCENARIOS}/signed-pickup.txt|0||signed"
    "lines after the end||@WORK@/after-the-end.txt|0|pickup-replay: @WORK@/after-the-end.txt: the program ended at line 5@SEMICOLON@ lines 6-10 were not run\n|signed"
    "one line after the end||@WORK@/one-after-the-end.txt|0|pickup-replay: @WORK@/one-after-the-end.txt: the program ended at line 5@SEMICOLON@ line 6 was not run\n|signed"
    "an endless device||/dev/zero|2|pickup-replay: /dev/zero: ${not_regular} (a character device)\n|nothing"
    "an empty device||/dev/null|2|pickup-replay: /dev/null: ${not_regular} (a character device)\n|nothing"
    "a FIFO without a writer||@WORK@/fifo|2|pickup-replay: @WORK@/fifo: ${not_regular} (a FIFO)\n|nothing"
    "a directory||@WORK@/folder.txt|2|pickup-replay: @WORK@/folder.txt: ${not_regular} (a directory)\n|nothing"
    "exactly 16 MiB, read to its first fault||@WORK@/limit.txt|2|pickup-replay: @WORK@/limit.txt: line 1: scenario is not text (a NUL byte)\n|nothing"
    "a sparse file of 17 MiB||@WORK@/sparse.txt|2|pickup-replay: @WORK@/sparse.txt: scenario is larger than 16777216 bytes\n|nothing"
    "a missing file||@WORK@/missing.txt|2|pickup-replay: @WORK@/missing.txt: cannot read scenario \"@WORK@/missing.txt\": No such file or directory\n|nothing")

# Where the file system takes no file that size, the row is left out.
if(cut EQUAL 0)
    list(APPEND cases "a sparse file of 1 TiB||@WORK@/huge.txt|2|pickup-replay: @WORK@/huge.txt: scenario is larger than 16777216 bytes\n|nothing")
endif()
set(failures "")
set(index 0)
foreach(row IN LISTS cases)
    pickup_row_fields("${row}" name environment scenario wanted_status wanted_err made)
    string(REPLACE "@WORK@" "${WORK}" scenario "${scenario}")
    string(REPLACE "@WORK@" "${WORK}" wanted_err "${wanted_err}")
    string(REPLACE "@SEMICOLON@" ";" wanted_err "${wanted_err}")
    separate_arguments(environment UNIX_COMMAND "${environment}")

    math(EXPR index "${index} + 1")
    set(run "${WORK}/run-${index}")
    file(MAKE_DIRECTORY "${run}")
    execute_process(
        COMMAND ${CMAKE_COMMAND} -E env XDG_RUNTIME_DIR=${WORK}/runtime ${environment}
                "${REPLAY}" "${scenario}" --trace "${run}/trace" --frames "${run}/frames"
        WORKING_DIRECTORY "${run}"
        TIMEOUT 60
        RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
    set(problems "")
    if(NOT status STREQUAL wanted_status)
        list(APPEND problems "exit ${status} (wanted ${wanted_status})")
    endif()
    if(NOT err STREQUAL wanted_err)
        list(APPEND problems "stderr [${err}] (wanted [${wanted_err}])")
    endif()

    file(GLOB_RECURSE files LIST_DIRECTORIES false RELATIVE "${run}" "${run}/*")
    if(made STREQUAL "nothing")
        # The trace is opened only for a scenario that was read; a refused one makes nothing.
        if(files)
            list(APPEND problems "it made ${files}")
        endif()
    elseif(index EQUAL 1)
        set(reference "${run}")
        set(reference_files "${files}")
    else()
        if(NOT files STREQUAL reference_files)
            list(APPEND problems "it made ${files}, not ${reference_files}")
        endif()
        execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files "${SCENARIOS}/signed-pickup.trace" "${run}/trace"
                        RESULT_VARIABLE differs)
        if(NOT differs EQUAL 0)
            list(APPEND problems "the trace differs from signed-pickup.trace")
        endif()
        foreach(file IN LISTS reference_files)
            if(EXISTS "${run}/${file}")
                execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files "${reference}/${file}" "${run}/${file}"
                                RESULT_VARIABLE differs)
                if(NOT differs EQUAL 0)
                    list(APPEND problems "${file} differs from the offscreen run's")
                endif()
            endif()
        endforeach()
    endif()
    if(problems)
        list(JOIN problems "; " listed)
        list(APPEND failures "${name}: ${listed}")
    endif()
endforeach()

# A copy of the build folder should not meet a file of a terabyte.
file(REMOVE "${WORK}/huge.txt" "${WORK}/sparse.txt" "${WORK}/limit.txt")
if(NOT reference_files MATCHES "PNums.BMP" OR NOT reference_files MATCHES "pause-2.png")
    list(APPEND failures "the offscreen run made only [${reference_files}]")
endif()
pickup_fail_on("${failures}")
