# Run by CPack on its staging folder, after CPACK_STRIP_FILES: like dh_strip,
# drop the compiler's .comment and .note sections, which nothing reads.
file(GLOB_RECURSE programs "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*/bin/*")
foreach(program IN LISTS programs)
    execute_process(
        COMMAND "${CPACK_DISCOVERY_STRIP}" --remove-section=.comment --remove-section=.note "${program}"
        RESULT_VARIABLE failed)
    if(failed)
        message(FATAL_ERROR "could not strip ${program}")
    endif()
endforeach()
