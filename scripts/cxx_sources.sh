# The C and C++ files that clang-format keeps in the style of .clang-format: every .c, .cpp and
# .h of the project (scripts/project_files.sh) but the generated layout facts. Sourced by
# scripts/format.sh and scripts/static_checks.sh.
mapfile -t velm_cxx_sources < <(bash "$(dirname "${BASH_SOURCE[0]}")/project_files.sh" \
  '*.c' '*.cpp' '*.h' ':!tests/layout/host_layout_facts.h')
