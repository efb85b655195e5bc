// velmorandastine [INPUT] -o OUTPUT [options]: the contact sheet of a clip, rendered by the
// effect plug-in in the headless host.
#include <string>
#include <vector>

#include "cli/program/render_command.h"

int main(int argc, char** argv) {
  return cli::RunCommand(std::vector<std::string>(argv + 1, argv + argc));
}
