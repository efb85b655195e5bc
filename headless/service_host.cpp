#include <cstdio>

#include "headless/services.h"

namespace headless {

Host* ServiceHost(const char* op) {
  CommandContext* context = CurrentCommand();
  if (context == nullptr) {
    // No command, so no host to tell: say it where a person will see it.
    std::fprintf(stderr, "headless host: %s was called outside any command\n", op);
    return nullptr;
  }
  return context->host;
}

}  // namespace headless
