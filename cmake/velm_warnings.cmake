# The warnings every target of the project is built with. The presets that CI and developers use
# make them errors (CMAKE_COMPILE_WARNING_AS_ERROR); a plain or `user` build keeps them warnings,
# so that a newer compiler's new warnings do not stop a user's build.
function(velm_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wshadow)
endfunction()
