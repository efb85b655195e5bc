# The release zip of the two Windows libraries, Velmorandastine-<version>-windows.zip: each
# Windows build installs its own .aex and the notes; the win64 build's CPack configuration takes
# its own installation and the win32 build's .aex (both builds must be built first).
install(FILES $<TARGET_FILE:velm_plugin> DESTINATION . COMPONENT plugin)
# Notepad users get CR LF lines.
configure_file(${CMAKE_CURRENT_LIST_DIR}/INSTALL.txt ${CMAKE_CURRENT_BINARY_DIR}/INSTALL.txt
               @ONLY NEWLINE_STYLE CRLF)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/INSTALL.txt ${PROJECT_SOURCE_DIR}/CHANGELOG.md
        DESTINATION . COMPONENT notes)

if(CMAKE_SYSTEM_PROCESSOR STREQUAL "x86_64")
  set(VELM_WIN32_BUILD_DIR "${PROJECT_SOURCE_DIR}/build/win32" CACHE PATH
      "The win32 build whose .aex the release zip takes")
  set(CPACK_GENERATOR ZIP)
  set(CPACK_PACKAGE_NAME Velmorandastine)
  set(CPACK_PACKAGE_FILE_NAME "Velmorandastine-${PROJECT_VERSION}-windows")
  # Build folder, project, component, folder in the package.
  set(CPACK_INSTALL_CMAKE_PROJECTS
      "${CMAKE_BINARY_DIR};Velmorandastine;ALL;/"
      "${VELM_WIN32_BUILD_DIR};Velmorandastine;plugin;/")
  include(CPack)
endif()
