# The C and C++ files that clang-format keeps in the style of .clang-format: every tracked .c,
# .cpp and .h but the generated layout facts. Sourced by scripts/format.sh and scripts/static_checks.sh.
mapfile -t velm_cxx_sources < <(git ls-files '*.c' '*.cpp' '*.h' ':!tests/layout/host_layout_facts.h')
