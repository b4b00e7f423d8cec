# The Debian package: its control fields and what goes into it beside the programs.
# tools/build-package.sh builds it; tools/check-package.sh runs lintian and the other checks.
include(${CMAKE_CURRENT_LIST_DIR}/Documentation.cmake)

# The package's changelog and the AppStream release list must name the version being built.
file(STRINGS "${CMAKE_CURRENT_LIST_DIR}/changelog" skalvor_changelog_top LIMIT_COUNT 1)
set(skalvor_metainfo "${PROJECT_SOURCE_DIR}/src/desktop/io.skalvor.Skalvor.metainfo.xml")
file(READ "${skalvor_metainfo}" skalvor_metainfo_text)
string(REGEX MATCH "<release version=\"([^\"]*)\"" skalvor_release "${skalvor_metainfo_text}")
set(skalvor_release "${CMAKE_MATCH_1}")
if(NOT skalvor_changelog_top MATCHES "^skalvor \\(${PROJECT_VERSION}\\) "
   OR NOT skalvor_release STREQUAL PROJECT_VERSION)
    message(FATAL_ERROR "Skalvor is version ${PROJECT_VERSION}, but packaging/changelog begins "
        "\"${skalvor_changelog_top}\" and ${skalvor_metainfo} names release "
        "\"${skalvor_release}\" first. Give both an entry for ${PROJECT_VERSION}.")
endif()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME skalvor)
set(CPACK_PACKAGE_VENDOR "Skalvor developers")
set(CPACK_PACKAGE_CONTACT "Skalvor developers <dev@skalvor.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Music library browser that hands tracks to your player")
file(READ "${CMAKE_CURRENT_LIST_DIR}/description.txt" CPACK_PACKAGE_DESCRIPTION)
# skalvor_0.1.0_amd64.deb
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The libraries come from dpkg-shlibdeps. The window needs a Qt platform plugin, which
# libqt6gui6 only recommends.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins")
# The players skalvor-player drives, in its order of preference; Rhythmbox is left out, as
# appending to it has not been reliable.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS
    "audacious | strawberry | clementine | quodlibet | qmmp | vlc | mpv | mpc | cmus")
# Renames Latin-1 file names, which skalvor-catalogue cannot reach.
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "convmv")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# Debug information stays out of the package.
set(CPACK_STRIP_FILES ON)
include(CPack)
