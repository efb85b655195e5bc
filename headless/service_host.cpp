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

void CheckEffectRef(Host& host, PF_ProgPtr effect_ref, const char* op) {
  if (effect_ref == reinterpret_cast<PF_ProgPtr>(CurrentCommand())) return;
  host.reporter().Violation(std::string(op) + " was given effect_ref " + Hex(effect_ref) +
                            ", not the one of this command; pass in_data->effect_ref");
}

}  // namespace headless
