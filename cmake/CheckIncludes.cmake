# cmake -DRULE=TEXT -DFILES=a;b -DROOT=DIR -DALLOW=regex -DNO_QT=ON|OFF -DSTAMP=FILE -P CheckIncludes.cmake
# Fails when one of FILES includes a project header (a quoted include, named from the project's
# root) that ALLOW does not match, or, with NO_QT, any Qt header; touches STAMP when all pass.
set(faults "")
foreach(file IN LISTS FILES)
    file(STRINGS ${file} lines REGEX "^[ \t]*#[ \t]*include")
    file(RELATIVE_PATH shown ${ROOT} ${file})
    foreach(line IN LISTS lines)
        if(line MATCHES "include[ \t]*<([^>]+)>")
            # <QString>, <QtCore/qstring.h>, <qglobal.h>, <qt6/...>
            if(NO_QT AND CMAKE_MATCH_1 MATCHES "^(Q[A-Za-z0-9_]*|Qt[A-Za-z]*/.*|q[a-z0-9_]+\\.h|(.*/)?qt[56]/.*)$")
                list(APPEND faults "${shown}: ${line} (a Qt header)")
            endif()
        elseif(line MATCHES "include[ \t]*\"([^\"]+)\"")
            if(NOT CMAKE_MATCH_1 MATCHES "${ALLOW}")
                list(APPEND faults "${shown}: ${line}")
            endif()
        endif()
    endforeach()
endforeach()

if(faults)
    list(JOIN faults "\n  " listed)
    message(FATAL_ERROR "${RULE}:\n  ${listed}")
endif()
file(TOUCH ${STAMP})
