# The virtual pad registered machine-wide for both bitnesses in one WoW64 prefix, and removed
# again in either order: at each moment, every key under its names in both views of the
# registry (vpad-registry list, a 32-bit program) and whether a client of each bitness creates it
# by its ProgIDs (vpad-registry create) must equal the expected text of that moment, with the
# two DLLs' folders written <x86> and <x64>. Nothing is there before or once both are removed;
# with one removed, the other creates and keeps its ProgIDs, type library and class.
# -DWINE_RUN=cmake/wine-run -DREGISTRY32=vpad-registry.exe (x86) -DDLL32=pickup-simulatedpad.dll (x86)
# -DDLL64=the x64 build's pickup-simulatedpad.dll, with the x64 vpad-registry.exe beside it
# -DEXPECTED=folder of the expected texts -DWORK=... (WINEPREFIX comes from the environment)
include(${CMAKE_CURRENT_LIST_DIR}/../support/checks.cmake)
cmake_policy(VERSION 3.25)

get_filename_component(folder64 "${DLL64}" DIRECTORY)
set(REGISTRY64 "${folder64}/vpad-registry.exe")
if(NOT DLL64 OR NOT EXISTS "${DLL64}" OR NOT EXISTS "${REGISTRY64}")
    # Matched by the test's SKIP_REGULAR_EXPRESSION: a skip, never a pass.
    message("skipped: no x64 build of the virtual pad (build the windows preset first: it should be at '${DLL64}', with vpad-registry.exe beside it)")
    return()
endif()

file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}")

function(windows_path path out)
    string(REPLACE "/" "\\" path "Z:${path}")
    set(${out} "${path}" PARENT_SCOPE)
endfunction()
get_filename_component(folder32 "${DLL32}" DIRECTORY)
windows_path("${folder32}" windows32)
windows_path("${folder64}" windows64)
windows_path("${DLL32}" dll_32)
windows_path("${DLL64}" dll_64)
set(regsvr32_32 "C:\\windows\\syswow64\\regsvr32.exe")
set(regsvr32_64 "C:\\windows\\system32\\regsvr32.exe")
set(registry_32 "${REGISTRY32}")
set(registry_64 "${REGISTRY64}")

set(failures "")
# regsvr32 of the bitness, silent; its status is the entry point's.
function(regsvr how bits)
    set(flags /s)
    if(how STREQUAL unregister)
        set(flags /u /s)
    endif()
    execute_process(COMMAND "${WINE_RUN}" "${regsvr32_${bits}}" ${flags} "${dll_${bits}}"
        TIMEOUT 60 RESULT_VARIABLE status OUTPUT_QUIET ERROR_QUIET)
    if(NOT status STREQUAL "0")
        set(failures ${failures} "regsvr32 (${bits}-bit) could not ${how} ${dll_${bits}}: status ${status}" PARENT_SCOPE)
    endif()
endfunction()

# The moments: what is done first (register or unregister, a bitness; comma-separated), then
# the text to expect. UPDATE=ON writes the expected texts instead. Either order of registering
# both ends in the same registry: neither writes anything the other changes.
set(moments
    "|none"
    "register 64|x64-alone"
    "unregister 64|none"
    "register 32|x86-alone"
    "unregister 32|none"
    "register 32,register 64|both-x86-first"
    "unregister 64|x86-only"
    "unregister 32|none"
    "register 64,register 32|both-x64-first"
    "unregister 32|x64-only"
    "unregister 64|none")
set(index 0)
foreach(moment IN LISTS moments)
    math(EXPR index "${index} + 1")
    string(REPLACE "|" ";" fields "${moment}")
    list(GET fields 0 actions)
    list(GET fields 1 expected)
    string(REPLACE "," ";" actions "${actions}")
    foreach(action ${actions})
        string(REPLACE " " ";" action "${action}")
        regsvr(${action})
    endforeach()
    execute_process(COMMAND "${WINE_RUN}" "${registry_32}" list
        TIMEOUT 60 RESULT_VARIABLE status OUTPUT_VARIABLE listing ERROR_VARIABLE errors)
    if(NOT status STREQUAL "0")
        list(APPEND failures "moment ${index}: vpad-registry list ended with ${status}: ${errors}")
    endif()
    foreach(bits 32 64)
        # Its status says no more than its lines do.
        execute_process(COMMAND "${WINE_RUN}" "${registry_${bits}}" create
            TIMEOUT 60 OUTPUT_VARIABLE created ERROR_VARIABLE errors)
        string(APPEND listing "${created}${errors}")
    endforeach()
    string(REPLACE "\r\n" "\n" listing "${listing}")
    # The longer folder first: the one may begin with the other.
    string(LENGTH "${windows32}" length32)
    string(LENGTH "${windows64}" length64)
    if(length32 GREATER_EQUAL length64)
        string(REPLACE "${windows32}" "<x86>" listing "${listing}")
        string(REPLACE "${windows64}" "<x64>" listing "${listing}")
    else()
        string(REPLACE "${windows64}" "<x64>" listing "${listing}")
        string(REPLACE "${windows32}" "<x86>" listing "${listing}")
    endif()
    set(actual "${WORK}/${index}-${expected}.txt")
    file(WRITE "${actual}" "${listing}")
    if(UPDATE)
        file(COPY_FILE "${actual}" "${EXPECTED}/${expected}.txt")
        continue()
    endif()
    pickup_same_text("${EXPECTED}/${expected}.txt" "${actual}" same)
    if(NOT same)
        list(APPEND failures "moment ${index}: the registry and the clients differ from ${expected}.txt")
    endif()
endforeach()

pickup_fail_on("${failures}")
