// Writes one build's property list to a file, for the resource compiler to embed:
//   pipl_writer 64|32 <output>
// Built for the build machine and run while the Windows libraries are built.
#include <cstdio>
#include <cstring>

#include "resources/pipl.h"

int main(int argc, char** argv) {
  if (argc != 3 || (std::strcmp(argv[1], "64") != 0 && std::strcmp(argv[1], "32") != 0)) {
    std::fprintf(stderr, "usage: %s 64|32 <output>\n", argv[0]);
    return 2;
  }
  const velm::PiplBytes bytes = velm::BuildPipl(std::strcmp(argv[1], "32") == 0);
  std::FILE* out = std::fopen(argv[2], "wb");
  if (out == nullptr) {
    std::perror(argv[2]);
    return 1;
  }
  const bool written = std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
  if (std::fclose(out) != 0 || !written) {
    std::fprintf(stderr, "%s: could not write the property list\n", argv[2]);
    return 1;
  }
  return 0;
}
