# pickup_windows_resources(TARGET DESCRIPTION "text" [ICON] [MANIFEST]): gives a Windows program
# or DLL its own resources, as a file's Properties show them: a version resource with the
# product, the maker, the project's version and DESCRIPTION with the bitness; with ICON the
# program's icon (assets/pickup-demo.ico) as icon 1, the one Windows shows for the file; with
# MANIFEST the application manifest (cmake/application.manifest). One .rc per target is made
# from cmake/windowsresources.rc.in into the build folder and compiled by windres.
enable_language(RC)

set(PICKUP_PRODUCT_NAME "Brenlow Velnor pickup demo")
set(PICKUP_COMPANY_NAME "Velnor pickup demo developers")
file(STRINGS ${PROJECT_SOURCE_DIR}/LICENSE PICKUP_COPYRIGHT REGEX "^Copyright " LIMIT_COUNT 1)
if(NOT PICKUP_COPYRIGHT)
    message(FATAL_ERROR "LICENSE has no line starting \"Copyright \" for the files' LegalCopyright")
endif()

# The version as a file's fixed version holds it: four numbers, the missing parts 0.
set(parts "")
foreach(part MAJOR MINOR PATCH)
    set(number "${PROJECT_VERSION_${part}}")
    if(number STREQUAL "")
        set(number 0)
    endif()
    list(APPEND parts ${number})
endforeach()
list(APPEND parts 0)
list(JOIN parts "." PICKUP_WINDOWS_FILE_VERSION)
unset(parts)
unset(number)

# A toolchain may link an application manifest of its own into every program (GCC's specs link
# default-manifest.o where one is installed: MSYS2's and Cygwin's are, Debian's is not). An
# empty object of that name, found first through -B, keeps ours the only one.
set(PICKUP_MANIFEST_SHADOW ${CMAKE_BINARY_DIR}/manifest-shadow)
if(NOT EXISTS ${PICKUP_MANIFEST_SHADOW}/default-manifest.o)
    file(MAKE_DIRECTORY ${PICKUP_MANIFEST_SHADOW})
    execute_process(COMMAND ${CMAKE_CXX_COMPILER} -x c++ -c - -o ${PICKUP_MANIFEST_SHADOW}/default-manifest.o
        INPUT_FILE /dev/null RESULT_VARIABLE failed ERROR_VARIABLE errors)
    if(failed)
        message(FATAL_ERROR "cannot compile an empty default-manifest.o: ${errors}")
    endif()
endif()

# Text as a resource script's string holds it.
function(pickup_rc_string out text)
    string(REPLACE "\\" "\\\\" text "${text}")
    string(REPLACE "\"" "\"\"" text "${text}")
    set(${out} "${text}" PARENT_SCOPE)
endfunction()

function(pickup_windows_resources target)
    cmake_parse_arguments(PARSE_ARGV 1 arg "ICON;MANIFEST" "DESCRIPTION" "")
    if(NOT arg_DESCRIPTION OR arg_UNPARSED_ARGUMENTS)
        message(FATAL_ERROR "pickup_windows_resources(TARGET DESCRIPTION \"text\" [ICON] [MANIFEST]), not (${target} ${ARGN})")
    endif()
    get_target_property(type ${target} TYPE)
    if(type STREQUAL "EXECUTABLE")
        set(PICKUP_RC_FILE_TYPE VFT_APP)
    elseif(type STREQUAL "SHARED_LIBRARY" OR type STREQUAL "MODULE_LIBRARY")
        set(PICKUP_RC_FILE_TYPE VFT_DLL)
        if(arg_MANIFEST)
            message(FATAL_ERROR "${target}: an application manifest is for a program, not a DLL")
        endif()
    else()
        message(FATAL_ERROR "${target} is a ${type}: only a program or a DLL carries its own resources")
    endif()

    set(PICKUP_RC_VERSION_DOTS ${PICKUP_WINDOWS_FILE_VERSION})
    string(REPLACE "." "," PICKUP_RC_VERSION_COMMAS ${PICKUP_WINDOWS_FILE_VERSION})

    pickup_rc_string(PICKUP_RC_DESCRIPTION "${arg_DESCRIPTION} (${PICKUP_WINDOWS_BITS}-bit)")
    pickup_rc_string(PICKUP_RC_PRODUCT "${PICKUP_PRODUCT_NAME}")
    pickup_rc_string(PICKUP_RC_COMPANY "${PICKUP_COMPANY_NAME}")
    pickup_rc_string(PICKUP_RC_COPYRIGHT "${PICKUP_COPYRIGHT}")
    # The names the file is built under, known once the target is whole: written at generation.
    set(PICKUP_RC_FILE_NAME "$<TARGET_FILE_NAME:${target}>")
    set(PICKUP_RC_INTERNAL_NAME "$<TARGET_FILE_BASE_NAME:${target}>")

    set(inputs "")
    set(PICKUP_RC_ICON "")
    if(arg_ICON)
        set(icon ${PROJECT_SOURCE_DIR}/assets/pickup-demo.ico)
        pickup_rc_string(path "${icon}")
        set(PICKUP_RC_ICON "1 ICON \"${path}\"")
        list(APPEND inputs ${icon})
    endif()
    set(PICKUP_RC_MANIFEST "")
    if(arg_MANIFEST)
        set(manifest ${PROJECT_SOURCE_DIR}/cmake/application.manifest)
        pickup_rc_string(path "${manifest}")
        set(PICKUP_RC_MANIFEST "CREATEPROCESS_MANIFEST_RESOURCE_ID RT_MANIFEST \"${path}\"")
        list(APPEND inputs ${manifest})
        target_link_options(${target} PRIVATE -B${PICKUP_MANIFEST_SHADOW}/)
    endif()

    set(rc ${CMAKE_CURRENT_BINARY_DIR}/${target}-resources.rc)
    configure_file(${PROJECT_SOURCE_DIR}/cmake/windowsresources.rc.in ${rc}.in @ONLY)
    file(GENERATE OUTPUT ${rc} INPUT ${rc}.in)
    set_source_files_properties(${rc} PROPERTIES GENERATED TRUE OBJECT_DEPENDS "${inputs}")
    target_sources(${target} PRIVATE ${rc})
endfunction()
