# The project's version is the effect's: read from the header that the property list, the about
# text and global setup take it from, so that the packages cannot name another one.
#   velm_read_effect_version(<header> <out-var>): "<major>.<minor>.<bug>"
function(velm_read_effect_version header out)
  file(STRINGS ${header} lines REGEX "kVersion(Major|Minor|Bug) = [0-9]+;")
  set(parts)
  foreach(part Major Minor Bug)
    if(NOT lines MATCHES "kVersion${part} = ([0-9]+)")
      message(FATAL_ERROR "${header} declares no kVersion${part}")
    endif()
    list(APPEND parts ${CMAKE_MATCH_1})
  endforeach()
  list(JOIN parts "." version)
  set(${out} ${version} PARENT_SCOPE)
endfunction()

set(VELM_EFFECT_INFO_HEADER ${CMAKE_CURRENT_LIST_DIR}/../identity/effect_info.h)
velm_read_effect_version(${VELM_EFFECT_INFO_HEADER} VELM_VERSION)
# An edit of the header configures again.
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${VELM_EFFECT_INFO_HEADER})
