# The headless host and the test programs for i686 Windows, run under wine.
set(VELM_MINGW_PROCESSOR i686)
set(VELM_MINGW_THREADS posix)
set(VELM_MINGW_WINE wine)
include(${CMAKE_CURRENT_LIST_DIR}/mingw.cmake)
