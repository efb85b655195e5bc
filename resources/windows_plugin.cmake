# The Windows libraries of the effect: one per processor, each linked freestanding on KERNEL32 with
# the statically linked C++ runtime, our runtime support, one export and the two resources.
enable_language(RC)
# The libraries link exactly what velm_add_windows_plugin names, not the platform's usual list.
set(CMAKE_C_STANDARD_LIBRARIES "")
set(CMAKE_CXX_STANDARD_LIBRARIES "")
include(${PROJECT_SOURCE_DIR}/cmake/velm_pefile.cmake)

set(VELM_WINDOWS_RUNTIME_SOURCES
  resources/windows_runtime/console.c
  resources/windows_runtime/dll_entry.c
  resources/windows_runtime/exception_state.c
  resources/windows_runtime/heap.c
  resources/windows_runtime/process.c
  resources/windows_runtime/string.c
  resources/windows_runtime/unwind_tables.c
)

# The file name of each processor's library, without its extension.
set(VELM_AEX_STEM_x86_64 "Velmorandastine(64bit)")
set(VELM_AEX_STEM_i686 "Velmorandastine")

# velm_add_windows_plugin(<target>): the library for the processor being built for.
function(velm_add_windows_plugin target)
  set(processor ${CMAKE_SYSTEM_PROCESSOR})
  if(processor STREQUAL "x86_64")
    set(bits 64)
  elseif(processor STREQUAL "i686")
    set(bits 32)
  else()
    message(FATAL_ERROR "no Windows plug-in build for processor ${processor}")
  endif()
  if(NOT VELM_PEFILE_PYTHON)
    message(FATAL_ERROR "the Windows plug-in needs python3 with pefile (Debian: python3-pefile)")
  endif()
  set(stem ${VELM_AEX_STEM_${processor}})
  set(out ${CMAKE_CURRENT_BINARY_DIR}/${target}_resources)
  file(MAKE_DIRECTORY ${out})

  # The property list, written by a program for the build machine from the code's constants.
  find_program(VELM_BUILD_MACHINE_CXX NAMES c++ g++ REQUIRED)
  set(pipl ${out}/pipl${bits}.bin)
  add_custom_command(OUTPUT ${pipl}
    COMMAND ${VELM_BUILD_MACHINE_CXX} -std=c++17 -I${PROJECT_SOURCE_DIR}
            -MD -MF ${out}/pipl_writer.d -MT ${pipl}
            ${PROJECT_SOURCE_DIR}/resources/pipl_writer.cpp -o ${out}/pipl_writer
    COMMAND ${out}/pipl_writer ${bits} ${pipl}
    DEPENDS ${PROJECT_SOURCE_DIR}/resources/pipl_writer.cpp
    DEPFILE ${out}/pipl_writer.d
    COMMENT "Writing the ${bits}-bit property list"
    VERBATIM)

  set(VELM_PIPL_FILE ${pipl})
  set(VELM_MANIFEST_FILE ${PROJECT_SOURCE_DIR}/resources/velmorandastine.manifest)
  set(VELM_AEX_FILE "${stem}.aex")
  configure_file(${PROJECT_SOURCE_DIR}/resources/velmorandastine.rc.in ${out}/resources.rc @ONLY)
  configure_file(${PROJECT_SOURCE_DIR}/resources/velmorandastine.def.in ${out}/exports.def @ONLY)
  set_source_files_properties(${out}/resources.rc PROPERTIES
    OBJECT_DEPENDS "${pipl};${VELM_MANIFEST_FILE}")

  list(TRANSFORM VELM_PLUGIN_SOURCES PREPEND "${PROJECT_SOURCE_DIR}/" OUTPUT_VARIABLE sources)
  list(TRANSFORM VELM_WINDOWS_RUNTIME_SOURCES PREPEND "${PROJECT_SOURCE_DIR}/"
       OUTPUT_VARIABLE runtime)
  add_library(${target} SHARED ${sources} ${runtime} ${out}/resources.rc ${out}/exports.def)
  target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR})
  set_target_properties(${target} PROPERTIES
    OUTPUT_NAME ${stem}
    PREFIX ""
    SUFFIX ".aex"
    CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON)
  velm_warnings(${target})

  # The runtime support implements the C functions themselves, so the compiler must not turn their
  # loops back into calls to them, and the square root is the processor's instruction.
  set_source_files_properties(${runtime} PROPERTIES
    COMPILE_OPTIONS "-ffreestanding;-fno-builtin;-fno-tree-loop-distribute-patterns;-fno-math-errno")

  # No C library, no start files: the C++ runtime and the unwinder statically, then KERNEL32.
  # -static-libgcc also keeps the driver from asking for the unwinder's table registry (it names
  # its entry points as undefined for a shared runtime), which the library does without.
  target_link_options(${target} PRIVATE -nostdlib -nostartfiles -static-libgcc)
  target_link_libraries(${target} PRIVATE
    -Wl,-Bstatic -Wl,--start-group stdc++ gcc_eh gcc -Wl,--end-group -Wl,-Bdynamic kernel32)
  if(bits EQUAL 32)
    # The terminator of the DWARF unwind tables goes after every library's tables.
    add_library(velm_eh_frame_end STATIC
      ${PROJECT_SOURCE_DIR}/resources/windows_runtime/eh_frame_end.c)
    target_include_directories(velm_eh_frame_end PRIVATE ${PROJECT_SOURCE_DIR})
    target_compile_options(velm_eh_frame_end PRIVATE
      -fno-asynchronous-unwind-tables -fno-unwind-tables -fno-exceptions)
    velm_warnings(velm_eh_frame_end)
    target_link_libraries(${target} PRIVATE
      -Wl,--whole-archive velm_eh_frame_end -Wl,--no-whole-archive)
  endif()

  # The resource compiler writes code page 0 into the resource entries; the host expects 1252.
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${VELM_PEFILE_PYTHON} ${PROJECT_SOURCE_DIR}/resources/set_resource_codepage.py
            $<TARGET_FILE:${target}> 1252
    VERBATIM)
endfunction()
