// velmorandastine [INPUT] -o OUTPUT [options]: the contact sheet of a clip, rendered by the
// effect plug-in in the headless host.
#include <malloc.h>

#include <string>
#include <vector>

#include "cli/program/render_command.h"

int main(int argc, char** argv) {
  // Frames and sheets (megabytes each) are mapped and unmapped one by one. Left to itself, the
  // allocator raises this threshold after the first such block is freed and serves the next ones
  // from its per-thread arenas, where freed frames stay resident: the process then held about a
  // third more than the memory budget counts.
  mallopt(M_MMAP_THRESHOLD, 1 << 20);
  return cli::RunCommand(std::vector<std::string>(argv + 1, argv + argc));
}
