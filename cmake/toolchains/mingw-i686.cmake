# The 32-bit plug-in library, with the win32 thread model compilers.
set(VELM_MINGW_PROCESSOR i686)
set(VELM_MINGW_THREADS win32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw.cmake)
