# The MinGW-w64 runtime of the bitness being built, for the Windows builds.
# x64 unwinds with SEH (libgcc_s_seh-1.dll); x86 with DWARF-2 (libgcc_s_dw2-1.dll), where a
# program that links libgcc statically and loads a DLL that uses the shared one aborts on the
# first throw. So Qt-free programs link the runtime statically on x64 only, and on x86 every
# module uses the DLLs, which go beside each folder of programs.
if(CMAKE_SIZEOF_VOID_P EQUAL 8)
    set(PICKUP_MINGW_RUNTIME_NAMES libstdc++-6.dll libgcc_s_seh-1.dll libwinpthread-1.dll)
    set(PICKUP_WINDOWS_BITS 64)
    set(PICKUP_WINDOWS_ARCH x64)
    set(PICKUP_WINDOWS_OTHER_ARCH x86)
else()
    set(PICKUP_MINGW_RUNTIME_NAMES libstdc++-6.dll libgcc_s_dw2-1.dll libwinpthread-1.dll)
    set(PICKUP_WINDOWS_BITS 32)
    set(PICKUP_WINDOWS_ARCH x86)
    set(PICKUP_WINDOWS_OTHER_ARCH x64)
endif()
# The deployable of this bitness and of the other, by the names users pick them by.
set(PICKUP_WINDOWS_PACKAGE ${PROJECT_NAME}-${PROJECT_VERSION}-windows-${PICKUP_WINDOWS_ARCH})
set(PICKUP_WINDOWS_OTHER_PACKAGE ${PROJECT_NAME}-${PROJECT_VERSION}-windows-${PICKUP_WINDOWS_OTHER_ARCH})

set(PICKUP_MINGW_RUNTIME_DLLS "")
foreach(dll ${PICKUP_MINGW_RUNTIME_NAMES})
    execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${dll}
        OUTPUT_VARIABLE path OUTPUT_STRIP_TRAILING_WHITESPACE)
    if(NOT IS_ABSOLUTE "${path}" OR NOT EXISTS "${path}")
        message(FATAL_ERROR "the MinGW runtime ${dll} is not where ${CMAKE_CXX_COMPILER} looks for it")
    endif()
    get_filename_component(path "${path}" REALPATH)
    list(APPEND PICKUP_MINGW_RUNTIME_DLLS ${path})
endforeach()

# pickup_link_mingw_runtime(TARGET): a Qt-free program or DLL, linked so that it runs with
# nothing beside it where the bitness allows (x64), else with the runtime DLLs.
function(pickup_link_mingw_runtime target)
    if(PICKUP_WINDOWS_BITS EQUAL 64)
        target_link_options(${target} PRIVATE -static)
    endif()
endfunction()

# pickup_mingw_runtime_beside(NAME FOLDER): on x86, a target NAME (built by default) that puts
# the runtime DLLs in FOLDER, beside the programs there; on x64 nothing is needed.
function(pickup_mingw_runtime_beside name folder)
    if(PICKUP_WINDOWS_BITS EQUAL 64)
        return()
    endif()
    set(copies "")
    foreach(dll ${PICKUP_MINGW_RUNTIME_DLLS})
        get_filename_component(file ${dll} NAME)
        add_custom_command(OUTPUT ${folder}/${file}
            COMMAND ${CMAKE_COMMAND} -E copy_if_different ${dll} ${folder}/${file}
            DEPENDS ${dll} VERBATIM)
        list(APPEND copies ${folder}/${file})
    endforeach()
    add_custom_target(${name} ALL DEPENDS ${copies})
endfunction()
