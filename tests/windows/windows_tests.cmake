# The Windows test build: the headless host and every test program of tests/CMakeLists.txt,
# cross-built for one processor and run under wine against that processor's .aex (the win64 or
# win32 preset builds it; VELM_TEST_AEX says where).
set(VELM_TEST_AEX "" CACHE FILEPATH "The .aex that the Windows test programs load")
set(VELM_WINEPREFIX "${PROJECT_SOURCE_DIR}/build/wine" CACHE PATH
    "The wine prefix the Windows test programs run in (made by the first run)")
if(NOT VELM_TEST_AEX)
  message(FATAL_ERROR "set VELM_TEST_AEX to the .aex the Windows tests run against")
endif()

# GoogleTest from Debian's sources, built with this toolchain.
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
foreach(lib gtest gtest_main gmock gmock_main)
  add_library(GTest::${lib} ALIAS ${lib})
endforeach()

# The library as a host on Windows names it: drive Z: is wine's view of the root directory.
string(REPLACE "/" "\\" velm_aex_windows_path "Z:${VELM_TEST_AEX}")
if(CMAKE_SYSTEM_PROCESSOR STREQUAL "x86_64")
  set(velm_bits 64)
else()
  set(velm_bits 32)
endif()
string(REPLACE "\\" "\\\\" velm_aex_literal "${velm_aex_windows_path}")
set(VELM_WINDOWS_TEST_VARIANTS
  VELM_TEST_${velm_bits}=1 VELM_PLUGIN${velm_bits}_PATH="${velm_aex_literal}")
set(VELM_WINDOWS_TEST_ENVIRONMENT
  "VELM_PLUGIN_${velm_bits}=${velm_aex_windows_path}" "WINEPREFIX=${VELM_WINEPREFIX}"
  "WINEDEBUG=-all")

# The wine prefix is made (the first time) or brought up to date by a setup step that every test
# program requires, with the 64-bit loader so that the prefix runs both processors' programs.
find_program(VELM_WINE64 wine64 PATHS /usr/lib/wine REQUIRED)
add_test(NAME wine_prefix COMMAND ${CMAKE_COMMAND} -E env ${VELM_WINDOWS_TEST_ENVIRONMENT}
         WINEARCH=win64 ${VELM_WINE64} wineboot -i)
set_tests_properties(wine_prefix PROPERTIES FIXTURES_SETUP wine_prefix)
