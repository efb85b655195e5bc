/*
 * Finds the host and the effect instance behind a service call from the current command, and
 * reports calls made with the wrong effect_ref or at the wrong time.
 */
#include <cstdio>
#include <string>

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
  // A wrong reference is only reported and the caller carries on, unlike in EffectInstance, which
  // returns null.
  if (effect_ref == reinterpret_cast<PF_ProgPtr>(CurrentCommand())) return;
  host.reporter().Violation(std::string(op) + " was given effect_ref " + Hex(effect_ref) +
                            ", not the one of this command; pass in_data->effect_ref");
}

Instance* EffectInstance(Host& host, const char* op, PF_ProgPtr effect_ref) {
  CommandContext* context = CurrentCommand();
  // The reference is compared as an address and never dereferenced, so a stale or made-up pointer
  // can be reported without being read.
  if (context == nullptr || reinterpret_cast<CommandContext*>(effect_ref) != context) {
    host.reporter().Violation(std::string(op) + " was given effect_ref " + Hex(effect_ref) +
                              ", which is not this command's; pass in_data->effect_ref");
    return nullptr;
  }
  // Commands sent for no instance leave this pointer null, so a correct effect_ref alone is not
  // enough.
  if (context->command->instance == nullptr) {
    host.reporter().Violation(std::string(op) + " was called during " +
                              CommandName(context->command->cmd) +
                              ", which is sent for no effect instance; call it only while the "
                              "host is working on an instance");
    return nullptr;
  }
  return context->command->instance;
}

}  // namespace headless
