# pickup_system_sources(TARGET NAME...): adds to TARGET each NAME's implementation for the system
# being built for: NAME_win.cpp on Windows, NAME_posix.cpp elsewhere. A NAME may have one for
# Windows alone (it then adds nothing elsewhere); a NAME with neither is a mistake.
function(pickup_system_sources target)
    if(WIN32)
        set(system win)
    else()
        set(system posix)
    endif()
    foreach(name IN LISTS ARGN)
        if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${name}_${system}.cpp)
            target_sources(${target} PRIVATE ${name}_${system}.cpp)
        elseif(NOT EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${name}_win.cpp)
            message(FATAL_ERROR "${name} has neither ${name}_win.cpp nor ${name}_posix.cpp in ${CMAKE_CURRENT_SOURCE_DIR}")
        endif()
    endforeach()
endfunction()
