# What Skalvor installs to document itself: the manual pages and, in share/doc/skalvor, the
# copyright file and the changelog. Debian wants pages and changelog compressed with gzip -9n,
# which leaves out the file's name and time, so the same sources give the same package.
include(GNUInstallDirs)
find_program(SKALVOR_GZIP gzip REQUIRED)

# OUTPUT is SOURCE compressed; the copy beside it is what gzip replaces.
function(skalvor_gzip source output)
    string(REGEX REPLACE "\\.gz$" "" copy "${output}")
    add_custom_command(OUTPUT "${output}"
        COMMAND ${CMAKE_COMMAND} -E copy "${source}" "${copy}"
        COMMAND ${SKALVOR_GZIP} -9nf "${copy}"
        DEPENDS "${source}"
        VERBATIM)
endfunction()

set(skalvor_man_pages)
foreach(command IN ITEMS skalvor skalvor-catalogue skalvor-player skalvor-launch)
    set(page "${PROJECT_BINARY_DIR}/doc/man/${command}.1.gz")
    skalvor_gzip("${PROJECT_SOURCE_DIR}/doc/man/${command}.1" "${page}")
    list(APPEND skalvor_man_pages "${page}")
endforeach()
set(skalvor_changelog "${PROJECT_BINARY_DIR}/packaging/changelog.gz")
skalvor_gzip("${CMAKE_CURRENT_LIST_DIR}/changelog" "${skalvor_changelog}")
add_custom_target(skalvor-documentation ALL DEPENDS ${skalvor_man_pages} "${skalvor_changelog}")

install(FILES ${skalvor_man_pages} DESTINATION "${CMAKE_INSTALL_MANDIR}/man1")
install(FILES "${CMAKE_CURRENT_LIST_DIR}/copyright" "${skalvor_changelog}"
        DESTINATION "${CMAKE_INSTALL_DATAROOTDIR}/doc/skalvor")
