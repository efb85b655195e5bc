# The renderer as installed: P/bin/velmorandastine, its plug-in library in
# P/lib/velmorandastine/ (where the program looks, relative to its own folder), the manual page
# and the copyright file; and the Debian package of the same, velmorandastine_<version>_amd64.deb.
include(GNUInstallDirs)
set(VELM_INSTALL_PLUGIN_DIR lib/velmorandastine)
file(RELATIVE_PATH velm_plugin_from_program /${CMAKE_INSTALL_BINDIR} /${VELM_INSTALL_PLUGIN_DIR})
target_compile_definitions(velm_cli_program PRIVATE
  VELM_INSTALLED_PLUGIN_FOLDER="${velm_plugin_from_program}")

install(TARGETS velmorandastine RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(TARGETS velm_plugin64 LIBRARY DESTINATION ${VELM_INSTALL_PLUGIN_DIR})

# The manual page, written from the option table that --help is written from.
set(velm_man ${CMAKE_BINARY_DIR}/velmorandastine.1)
add_custom_command(OUTPUT ${velm_man}.gz
  COMMAND velm_manual_page ${PROJECT_VERSION} ${velm_man}
  COMMAND gzip -9nf ${velm_man}
  DEPENDS velm_manual_page
  COMMENT "Writing the manual page"
  VERBATIM)
add_custom_target(velm_man_page ALL DEPENDS ${velm_man}.gz)
install(FILES ${velm_man}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
# The licences of the program and of the libraries it links, in Debian's machine-readable format.
install(FILES ${CMAKE_CURRENT_LIST_DIR}/copyright
        DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/velmorandastine)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME velmorandastine)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION video)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "Dulvenoth")
# The FFmpeg, libpng, FreeType and C++ runtime packages, as dpkg-shlibdeps finds them, and the
# font the labels and the header are drawn in, which no library names.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-dejavu-core")
set(CPACK_PACKAGE_DESCRIPTION "velmorandastine renders the contact sheet of a video file or \
image sequence, a grid of frames from across the clip, through the Velmorandastine effect plug-in \
loaded by a headless host exactly as After Effects loads it.")
include(CPack)
