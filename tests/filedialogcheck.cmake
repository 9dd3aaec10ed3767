# SPDX-License-Identifier: MIT
# Fails when a source outside src/app/filedialogs* makes a QFileDialog: under
# Windows every such dialog writes its history to the registry, which the
# portable copy must leave alone; FileDialogs is the one way to ask for a file.
file(GLOB_RECURSE sources RELATIVE ${SOURCE} ${SOURCE}/src/*.cpp ${SOURCE}/src/*.h)
set(offenders)
foreach(source IN LISTS sources)
    if(source MATCHES "^src/app/filedialogs")
        continue()
    endif()
    file(STRINGS ${SOURCE}/${source} lines REGEX "QFileDialog")
    if(lines)
        list(APPEND offenders ${source})
    endif()
endforeach()
if(offenders)
    string(REPLACE ";" ", " offenders "${offenders}")
    message(FATAL_ERROR "QFileDialog used outside FileDialogs in: ${offenders}")
endif()
