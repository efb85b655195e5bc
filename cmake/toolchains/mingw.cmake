# Shared part of the mingw-w64 toolchains. The including file sets VELM_MINGW_PROCESSOR (x86_64 or
# i686) and VELM_MINGW_THREADS (win32 for the plug-ins, posix for the host and the tests, whose
# GoogleTest needs std::mutex), and for the posix ones the wine loader that runs the tests.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR ${VELM_MINGW_PROCESSOR})

set(velm_triple ${VELM_MINGW_PROCESSOR}-w64-mingw32)
set(CMAKE_C_COMPILER ${velm_triple}-gcc-${VELM_MINGW_THREADS})
set(CMAKE_CXX_COMPILER ${velm_triple}-g++-${VELM_MINGW_THREADS})
set(CMAKE_RC_COMPILER ${velm_triple}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${velm_triple})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

if(DEFINED VELM_MINGW_WINE)
  # Test programs run under wine, linked statically so that no runtime DLL has to be found.
  find_program(VELM_WINE_LOADER ${VELM_MINGW_WINE} PATHS /usr/lib/wine REQUIRED)
  # Through a launcher that starts again a program wine failed to start (wine_run.sh).
  set(CMAKE_CROSSCOMPILING_EMULATOR sh ${CMAKE_CURRENT_LIST_DIR}/wine_run.sh ${VELM_WINE_LOADER})
  set(CMAKE_EXE_LINKER_FLAGS_INIT -static)
  set(CMAKE_SHARED_LINKER_FLAGS_INIT -static)
endif()
