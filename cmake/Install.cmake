# SPDX-License-Identifier: GPL-2.0-or-later
# Installation: the programs in bin/, the manual pages in share/man, the README and the
# examples (scheduling, hooks, the demo, a configuration) in share/doc/dorvane/. With
# DORVANE_INSTALLED_DEFAULTS, the build of the Debian package (debian/rules), also the files of
# the system: the units in the system's unit directory, /etc/cron.d/dorvane (its job commented
# out), /etc/logrotate.d/dorvane and /etc/ftn/dorvane.toml. debian/dorvane.install takes
# whatever is installed here, so a new program needs no change there.
install(TARGETS dorvane dorvane-cfg dorvane-list RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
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

if(DORVANE_INSTALLED_DEFAULTS)
  # Debian 12 keeps the units of packages in /lib/systemd/system.
  set(DORVANE_UNIT_DIR /lib/systemd/system CACHE PATH "Where the systemd units are installed")
  set(examples ${PROJECT_SOURCE_DIR}/examples)
  install(FILES ${examples}/systemd/dorvane.service ${examples}/systemd/dorvane.timer
          DESTINATION ${DORVANE_UNIT_DIR})
  install(FILES ${examples}/cron.d/dorvane DESTINATION ${CMAKE_INSTALL_FULL_SYSCONFDIR}/cron.d)
  install(FILES ${examples}/logrotate.d/dorvane
          DESTINATION ${CMAKE_INSTALL_FULL_SYSCONFDIR}/logrotate.d)
  install(FILES ${examples}/dorvane.toml DESTINATION ${CMAKE_INSTALL_FULL_SYSCONFDIR}/ftn)
endif()
