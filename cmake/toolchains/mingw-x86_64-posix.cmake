# The headless host and the test programs for x86_64 Windows, run under wine.
set(VELM_MINGW_PROCESSOR x86_64)
set(VELM_MINGW_THREADS posix)
set(VELM_MINGW_WINE wine64)
include(${CMAKE_CURRENT_LIST_DIR}/mingw.cmake)
