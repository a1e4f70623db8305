# The Debian package, built by CPack from the same build and install rules
# (scripts/package). Its dependencies are what dpkg-shlibdeps finds in the
# program plus the packages the program reaches at run time.

set(QUARVEL_PACKAGE_MAINTAINER "Quarvel developers <developers@quarvel.org>" CACHE STRING
  "The Maintainer field of the Debian package")
# "0.1.0-beta.5" sorts after "0.1.0" in Debian's order; "0.1.0~beta.5" before it.
string(REPLACE "-" "~" QUARVEL_DEBIAN_VERSION "${QUARVEL_DISPLAY_VERSION}")
configure_file(${PROJECT_SOURCE_DIR}/Apps/QuarvelApp/Data/changelog.in
  ${PROJECT_BINARY_DIR}/InstalledData/changelog @ONLY)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quarvel)
set(CPACK_PACKAGE_VENDOR "Quarvel developers")
set(CPACK_PACKAGE_VERSION "${QUARVEL_DEBIAN_VERSION}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "look into your computer and tidy it up safely")
set(CPACK_PACKAGE_DESCRIPTION
  "Quarvel is a desktop application that lets one person look into the state of
their own computer and tidy it up safely: storage, memory, processes, large or
old files, caches, developer tool caches and installed applications. Every text
is in Spanish and English.

It never sends anything on its own and needs no account. Clean-ups go to the
freedesktop.org Trash after a review, and it never deletes one of the user's
items without a verified backup.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
  OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_VERSION "${QUARVEL_DEBIAN_VERSION}")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${QUARVEL_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Qt's own texts (dialogs, standard buttons) in Spanish.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-translations-l10n")
# xdg-open opens the Trash and, without a file manager on D-Bus, a folder.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "xdg-utils")
# A Secret Service for the assistant's key and the index key; git for the
# Codex projects; Docker for its page; trash-cli to look into the Trash.
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "gnome-keyring, git, docker.io, trash-cli")

# Debian wants the manual page and the changelog compressed, which a plain
# `cmake --install` leaves alone.
set(CPACK_QUARVEL_CHANGELOG ${PROJECT_BINARY_DIR}/InstalledData/changelog)
set(CPACK_PRE_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/QuarvelPackageStaging.cmake)

include(CPack)
