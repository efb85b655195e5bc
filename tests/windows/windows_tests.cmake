# The Windows test build: the headless host and every test program of tests/CMakeLists.txt,
# cross-built for one processor and run under wine against that processor's .aex (the win64 or
# win32 preset builds it; VELM_TEST_AEX says where).
set(VELM_TEST_AEX "" CACHE FILEPATH "The .aex that the Windows test programs load")
set(VELM_WINEPREFIX "${PROJECT_SOURCE_DIR}/build/wine" CACHE PATH
    "The wine prefix the Windows test programs run in (made by the first run)")
if(NOT VELM_TEST_AEX)
  message(FATAL_ERROR "set VELM_TEST_AEX to the .aex the Windows tests run against")
endif()

# GoogleTest from Debian's sources, built with this toolchain (it names its targets GTest::*).
# Its warnings are not ours to fix: they stay warnings (a function keeps the setting local).
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
function(velm_add_googletest)
  set(CMAKE_COMPILE_WARNING_AS_ERROR OFF)
  add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
endfunction()
velm_add_googletest()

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

# One wine server serves every test program of a run (a wine start costs seconds): a setup step
# starts it and makes the prefix, a clean-up step stops it after the last program.
find_program(VELM_WINE64 wine64 PATHS /usr/lib/wine REQUIRED)
find_program(VELM_WINESERVER wineserver REQUIRED)
add_test(NAME wine_start COMMAND ${CMAKE_COMMAND} -E env ${VELM_WINDOWS_TEST_ENVIRONMENT}
         sh ${CMAKE_CURRENT_LIST_DIR}/wine_start.sh ${VELM_WINESERVER} ${VELM_WINE64})
add_test(NAME wine_stop COMMAND ${CMAKE_COMMAND} -E env ${VELM_WINDOWS_TEST_ENVIRONMENT}
         sh -c "${VELM_WINESERVER} -k; exit 0")
# Making a fresh prefix takes a minute or two.
set_tests_properties(wine_start PROPERTIES FIXTURES_SETUP wine LABELS windows TIMEOUT 600)
set_tests_properties(wine_stop PROPERTIES FIXTURES_CLEANUP wine LABELS windows TIMEOUT 120)
