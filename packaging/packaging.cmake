# What `cmake --install` puts where, and the packages CPack makes of it:
#   Windows builds: the .aex of their processor; the win64 build's package (cpack --preset
#   windows) is the release zip, with the win32 build's .aex, INSTALL.txt and the changelog.
#   Native builds: the renderer, its plug-in library and its manual page; cpack --preset deb.
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Dulvenoth")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Contact sheet of a layer's own frames, an After Effects effect")
if(WIN32 AND TARGET velm_plugin)
  include(${CMAKE_CURRENT_LIST_DIR}/windows_zip.cmake)
elseif(TARGET velmorandastine)
  include(${CMAKE_CURRENT_LIST_DIR}/renderer_deb.cmake)
endif()
