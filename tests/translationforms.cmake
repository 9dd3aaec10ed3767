# SPDX-License-Identifier: MIT
# Fails when a %n text in the sources has no English forms in TS, or TS keeps
# a text the sources no longer have: lupdate, run on a copy, would change it.
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
set(copy ${WORK}/talvorn-discovery_en.ts)
configure_file(${TS} ${copy} COPYONLY)
execute_process(
    COMMAND ${LUPDATE} -silent -pluralonly -no-obsolete -locations none -target-language en
        ${SOURCE}/src ${SOURCE}/resources/widget.ui -ts ${copy}
    RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "lupdate failed: ${output}")
endif()
file(READ ${copy} updated)
file(READ ${TS} committed)
string(REGEX MATCHALL "<source>[^<]*</source>[^/]*type=\"unfinished\"" missing "${updated}")
if(missing)
    string(REGEX REPLACE "</?source>|[\n ]*<translation type=\"unfinished\"" "" missing "${missing}")
    message(FATAL_ERROR "No English forms in ${TS} for: ${missing}")
endif()
string(REGEX MATCHALL "<message" before "${committed}")
string(REGEX MATCHALL "<message" after "${updated}")
list(LENGTH before before)
list(LENGTH after after)
if(NOT before EQUAL after)
    message(FATAL_ERROR "${TS} holds ${before} counted texts, the sources ${after}: run lupdate as docs/development.md says")
endif()
