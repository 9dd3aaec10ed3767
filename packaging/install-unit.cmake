# Run by `cmake --install` and by CPack: writes the watch's unit with the
# paths this install puts the program and the helper at, and installs it.
# CMAKE_INSTALL_PREFIX is the install's here (CPack sets its packaging
# prefix), so the unit and the files it names can never disagree.
foreach(dir bindir libexecdir)
    if(IS_ABSOLUTE "${discovery_${dir}}")
        set(${dir} "${discovery_${dir}}")
    else()
        set(${dir} "${CMAKE_INSTALL_PREFIX}/${discovery_${dir}}")
    endif()
endforeach()
# Debian 12 keeps units in /lib/systemd/system; under another prefix they
# go beside the programs.
if(CMAKE_INSTALL_PREFIX STREQUAL "/usr")
    set(unit_dir /lib/systemd/system)
else()
    set(unit_dir "${CMAKE_INSTALL_PREFIX}/lib/systemd/system")
endif()
set(CMAKE_INSTALL_FULL_BINDIR "${bindir}")
set(DISCOVERY_HELPER_DIR "${libexecdir}")
get_filename_component(unit_name "${discovery_unit_template}" NAME)
configure_file("${discovery_unit_template}" "${discovery_unit_folder}/${unit_name}" @ONLY)
file(INSTALL DESTINATION "${unit_dir}" TYPE FILE FILES "${discovery_unit_folder}/${unit_name}")
