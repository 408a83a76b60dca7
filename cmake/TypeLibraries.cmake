# pickup_type_library(NAME IDL FILE [DEPENDS file...]): compiles the IDL file into NAME.tlb and
# the GUIDs header NAME_h.h in the calling folder's build folder, with widl (Debian's
# mingw-w64-tools), importing the oaidl.idl of libwine-dev and Wine's stdole2.tlb. Sets NAME_TLB
# and NAME_HEADER in the caller. A DLL embeds the library as a TYPELIB resource, as a control
# embeds its own.
if(PICKUP_WINDOWS_BITS EQUAL 64)
    set(PICKUP_WIDL_BITS --win64)
    set(pickup_wine_dlls x86_64-windows)
else()
    set(PICKUP_WIDL_BITS --win32)
    set(pickup_wine_dlls i386-windows)
endif()
find_program(PICKUP_WIDL NAMES ${PICKUP_MINGW_TRIPLE}-widl widl REQUIRED)
find_path(PICKUP_WINE_IDL_DIR oaidl.idl
    PATHS /usr/include/wine/wine/windows /usr/include/wine/windows
    NO_CMAKE_FIND_ROOT_PATH NO_DEFAULT_PATH REQUIRED)
find_path(PICKUP_WINE_TYPELIB_DIR stdole2.tlb
    PATHS /usr/lib/x86_64-linux-gnu/wine/${pickup_wine_dlls} /usr/lib/i386-linux-gnu/wine/${pickup_wine_dlls}
          /usr/lib/wine/${pickup_wine_dlls}
    NO_CMAKE_FIND_ROOT_PATH NO_DEFAULT_PATH REQUIRED)

function(pickup_type_library name)
    cmake_parse_arguments(PARSE_ARGV 1 arg "" "IDL" "DEPENDS")
    set(typelib ${CMAKE_CURRENT_BINARY_DIR}/${name}.tlb)
    set(header ${CMAKE_CURRENT_BINARY_DIR}/${name}_h.h)
    add_custom_command(OUTPUT ${typelib}
        COMMAND ${PICKUP_WIDL} ${PICKUP_WIDL_BITS} -I ${PICKUP_WINE_IDL_DIR} -L ${PICKUP_WINE_TYPELIB_DIR} -t -o ${typelib} ${arg_IDL}
        DEPENDS ${arg_IDL} ${arg_DEPENDS}
        COMMENT "Compiling the type library ${name}.tlb"
        VERBATIM)
    add_custom_command(OUTPUT ${header}
        COMMAND ${PICKUP_WIDL} ${PICKUP_WIDL_BITS} -I ${PICKUP_WINE_IDL_DIR} -h -o ${header} ${arg_IDL}
        DEPENDS ${arg_IDL} ${arg_DEPENDS}
        COMMENT "Writing the GUIDs header ${name}_h.h"
        VERBATIM)
    set(${name}_TLB ${typelib} PARENT_SCOPE)
    set(${name}_HEADER ${header} PARENT_SCOPE)
endfunction()
