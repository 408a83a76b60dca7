# cmake -DINPUTS=msi-inputs.cmake [-DVERSION=V -DOUTPUT=FILE.msi] [-DSTAGED=ON] -P makemsi.cmake
# Makes the Windows installer: installs the build (stripped) into a stage folder, lists the
# staged files for wixl in a generated fragment, and builds the package with wixl, written as
# FILE.msi.part and renamed, so that a failure leaves no package, whole or partial. INPUTS (written
# by the msi target's configure step) names the build, the stage, the WiX sources, the version
# and the package. VERSION and OUTPUT make a package of another version; with STAGED, from the
# stage as it stands, without installing again (the upgrade test's older package).
cmake_policy(VERSION 3.25)
include(${INPUTS})
if(NOT VERSION)
    set(VERSION ${MSI_VERSION})
endif()
if(NOT OUTPUT)
    set(OUTPUT ${MSI_OUTPUT})
endif()
# An MSI's version is MAJOR.MINOR.BUILD at most, up to 255.255.65535: a version beyond it would
# make an upgrade compare wrongly.
if(NOT VERSION MATCHES "^([0-9]+)\\.([0-9]+)(\\.([0-9]+))?$"
   OR CMAKE_MATCH_1 GREATER 255 OR CMAKE_MATCH_2 GREATER 255 OR (CMAKE_MATCH_4 AND CMAKE_MATCH_4 GREATER 65535))
    message(FATAL_ERROR "the version ${VERSION} cannot be an installer's: it takes MAJOR.MINOR[.BUILD] up to 255.255.65535")
endif()

function(run what)
    execute_process(COMMAND ${ARGN} RESULT_VARIABLE failed OUTPUT_VARIABLE out ERROR_VARIABLE out)
    if(failed)
        file(REMOVE ${OUTPUT}.part)
        message(FATAL_ERROR "${what} failed (${failed}):\n${out}")
    endif()
endfunction()

if(NOT STAGED)
    file(REMOVE_RECURSE ${MSI_STAGE})
    run("installing into ${MSI_STAGE}" ${CMAKE_COMMAND} --install ${MSI_BUILD} --prefix ${MSI_STAGE} --strip)
endif()
if(NOT IS_DIRECTORY ${MSI_STAGE})
    message(FATAL_ERROR "${MSI_STAGE} is not there: build the msi target first")
endif()

# Every staged file but the two the source names itself (their ids are used there).
file(GLOB_RECURSE staged LIST_DIRECTORIES false RELATIVE ${MSI_STAGE} ${MSI_STAGE}/*)
list(SORT staged)
set(listed "")
foreach(file ${staged})
    if(NOT file MATCHES "^(pickup-demo-menu\\.exe|pickup-simulatedpad\\.dll)$")
        string(APPEND listed "${MSI_STAGE}/${file}\n")
    endif()
endforeach()
get_filename_component(package_name ${OUTPUT} NAME_WLE)
set(list_file ${MSI_WORK}/${package_name}-files.txt)
set(fragment ${MSI_WORK}/${package_name}-files.wxs)
file(MAKE_DIRECTORY ${MSI_WORK})
file(WRITE ${list_file} "${listed}")
execute_process(COMMAND ${MSI_HEAT} -p ${MSI_STAGE}/ --var var.Stage --directory-ref INSTALLDIR --component-group StagedFiles --win64
    INPUT_FILE ${list_file} OUTPUT_FILE ${fragment} ERROR_VARIABLE out RESULT_VARIABLE failed)
if(failed)
    message(FATAL_ERROR "listing the staged files failed (${failed}):\n${out}")
endif()

# The fragment's components take their bitness from Win64, as the source's do. wixl finds no
# file by an absolute path: the sources name the staged files from the stage folder, where it runs.
set(win64 no)
if(MSI_ARCH STREQUAL x64)
    set(win64 yes)
endif()
if(NOT MSI_ARCH MATCHES "^x(64|86)$")
    message(FATAL_ERROR "an installer is made for x64 or x86, not ${MSI_ARCH}")
endif()
set(icon "")
if(MSI_ICON)
    file(RELATIVE_PATH icon ${MSI_STAGE} ${MSI_ICON})
endif()
# The product code follows from the bitness and the version alone: a rebuild of an installed
# version is that product again, which the installer refuses with its own message, rather than a
# second entry beside the first (a newer version is a new product, which the upgrade replaces).
string(UUID product_code NAMESPACE 5D0C6E1A-7B4F-4C39-9E2A-8F61D3B07C55 NAME "pickup-demo ${MSI_ARCH} ${VERSION}" TYPE SHA1 UPPER)
set(defines -D ProductCode=${product_code} -D Version=${VERSION} -D Arch=${MSI_ARCH} -D Win64=${win64} -D Stage=. -D Icon=${icon})
file(REMOVE ${OUTPUT}.part)
run("building ${OUTPUT}" ${CMAKE_COMMAND} -E chdir ${MSI_STAGE} ${MSI_WIXL} -a ${MSI_ARCH} ${defines} -o ${OUTPUT}.part ${MSI_SOURCE} ${fragment} ${MSI_REGISTRY})
# wixl can end with 0 having written nothing (an output folder that is not there).
if(NOT EXISTS ${OUTPUT}.part)
    message(FATAL_ERROR "wixl wrote no ${OUTPUT}.part")
endif()
file(RENAME ${OUTPUT}.part ${OUTPUT})
message(STATUS "Made ${OUTPUT}")
