# `make package`: a Debian package of the installed tree, and the release archive that QVUpdate installs
# (a .tar.xz whose top level is "Sorvane.app" holding the two programs), with its SHA-256 and, when a
# signing key is named, its Ed25519 signature beside it.
#
# The key is an Ed25519 private key in PEM, named when the build is configured
# (-DSORVANE_SIGNING_KEY=FILE) or when the package is made (SORVANE_SIGNING_KEY=FILE in the environment).
# No key is kept in the source tree.
set(SORVANE_SIGNING_KEY "" CACHE FILEPATH "Ed25519 private key (PEM) that signs the release archive")

# The release archive's own component: left out of a plain `cmake --install` and of the Debian package.
install(PROGRAMS $<TARGET_FILE:Sorvane> $<TARGET_FILE:QVUpdate>
        DESTINATION Sorvane.app COMPONENT release EXCLUDE_FROM_ALL)

set(CPACK_PACKAGE_NAME "sorvane")
set(CPACK_PACKAGE_VENDOR "Sorvane")
set(CPACK_PACKAGE_CONTACT "Sorvane developers <developers@sorvane.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Finds duplicate files and helps remove the copies safely")
string(CONCAT CPACK_PACKAGE_DESCRIPTION
       "Sorvane finds duplicate files by name, size, dates, kind, content, music tags and photo properties, "
       "and moves the copies to the Trash, with undo and a Restore window. QVUpdate, its companion, checks "
       "for and installs new versions.")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_GENERATOR "DEB;TXZ")
set(CPACK_SOURCE_GENERATOR "")
# Installed with DESTDIR, so that the desktop entry names the program at its final place.
set(CPACK_SET_DESTDIR ON)
set(CPACK_PACKAGE_DIRECTORY "${CMAKE_BINARY_DIR}/packages")
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_PACKAGE_SECTION "utils")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "shared-mime-info, desktop-file-utils, trash-cli")

set(CPACK_PROJECT_CONFIG_FILE "${CMAKE_SOURCE_DIR}/cmake/PackagingPerGenerator.cmake")
set(CPACK_POST_BUILD_SCRIPTS "${CMAKE_SOURCE_DIR}/cmake/SignReleaseArchive.cmake")
set(CPACK_SORVANE_SIGNING_KEY "${SORVANE_SIGNING_KEY}")
include(CPack)
