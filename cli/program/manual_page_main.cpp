// velm_manual_page VERSION FILE: writes the manual page velmorandastine(1) to FILE; the build
// runs it to make the page it installs.
#include <cstdio>
#include <string>

#include "cli/program/manual_page.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fputs("usage: velm_manual_page VERSION FILE\n", stderr);
    return 2;
  }
  const std::string page = cli::ManualPage(argv[1]);
  std::FILE* file = std::fopen(argv[2], "wb");
  if (file == nullptr) {
    std::perror(argv[2]);
    return 1;
  }
  const bool written = std::fwrite(page.data(), 1, page.size(), file) == page.size();
  if (std::fclose(file) != 0 || !written) {
    std::perror(argv[2]);
    return 1;
  }
  return 0;
}
