include(${CMAKE_CURRENT_LIST_DIR}/plugin_sources.cmake)

# velm_add_plugin(<target> VARIANT32 <0|1> OUTPUT_NAME <name>)
# One shared library of the effect whose only visible symbol is EntryPointFunc.
function(velm_add_plugin target)
  cmake_parse_arguments(ARG "" "VARIANT32;OUTPUT_NAME" "" ${ARGN})
  list(TRANSFORM VELM_PLUGIN_SOURCES PREPEND "${PROJECT_SOURCE_DIR}/" OUTPUT_VARIABLE sources)
  add_library(${target} SHARED ${sources})
  target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR})
  target_compile_definitions(${target} PRIVATE VELM_VARIANT_32=${ARG_VARIANT32})
  set_target_properties(${target} PROPERTIES
    OUTPUT_NAME ${ARG_OUTPUT_NAME}
    PREFIX ""
    CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON)
  velm_warnings(${target})
endfunction()

# Windows builds make one library per processor instead: velm_add_windows_plugin(<target>).
if(WIN32 AND VELM_BUILD_PLUGIN)
  include(${PROJECT_SOURCE_DIR}/resources/windows_plugin.cmake)
endif()
