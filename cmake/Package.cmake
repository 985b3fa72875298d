# SPDX-License-Identifier: GPL-2.0-or-later
# Installation and the Debian package: the two programs in bin/, the manual pages in
# share/man, the README and the examples (scheduling, hooks, the demo) in share/doc/dorvane/.
# `cpack -G DEB` in the build directory writes dorvane_VERSION_ARCH.deb, its dependencies
# taken from the libraries the programs link (dpkg-shlibdeps).
install(TARGETS dorvane dorvane-cfg RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
set(DORVANE_DOCDIR ${CMAKE_INSTALL_DATADIR}/doc/dorvane)
install(FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION ${DORVANE_DOCDIR})
install(DIRECTORY ${PROJECT_SOURCE_DIR}/examples/ DESTINATION ${DORVANE_DOCDIR}/examples
        PATTERN .gitkeep EXCLUDE)
# The demo's empty directories (flags, moved, outbound) are kept in the repository by a
# .gitkeep; its configuration needs them, the package only the directories.
file(GLOB_RECURSE kept RELATIVE ${PROJECT_SOURCE_DIR}/examples ${PROJECT_SOURCE_DIR}/examples/*.gitkeep)
foreach(keep IN LISTS kept)
  get_filename_component(directory ${keep} DIRECTORY)
  install(DIRECTORY DESTINATION ${DORVANE_DOCDIR}/examples/${directory})
endforeach()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME dorvane)
# A Debian version has no '/': 1.02ba/2 is packaged as 1.02ba2.
string(REPLACE "/" "" CPACK_PACKAGE_VERSION "${DORVANE_VERSION}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "unattended NodeDiff processor for FidoNet-technology networks")
# The summary is the description's first line; this is the rest.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "Started from a timer, cron or a mailer's event, dorvane finds the current
NodeList of each configured network, applies every weekly NodeDiff that has
arrived (plain, or packed and extracted by an unpacker such as unzip),
verifies the CRC the new list announces, keeps the index of trimmed lists,
disposes of the used NodeDiff and its TIC tickets, and starts a NodeList
compiler. dorvane-cfg writes, shows and checks its configuration.")
set(CPACK_PACKAGE_CONTACT "Dorvane developers <dorvane@localhost>")
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# unzip extracts the zip-packed NodeDiffs of most networks; binkd and crashmail (crashlist,
# a NodeList compiler) are the mailer and the tools it works beside.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS unzip)
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "binkd, crashmail")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
include(CPack)
