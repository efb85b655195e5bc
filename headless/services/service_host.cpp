/*
 * Fills a kernel with the host's tables and suites, and holds the guards that services run before
 * they act. A service asks for the running command's ledger and gives up when there is none; one
 * that takes an effect_ref then has it compared with the ledger's. That comparison comes in two
 * strengths: one only reports a foreign reference, the other also withholds the instance.
 */
#include <cstdio>
#include <string>

#include "headless/services/services.h"

namespace headless {

void InstallServices(Kernel& kernel) {
  kernel.InstallTables(BasicSuite(), UtilCallbacks());
  InstallMemoryServices(kernel);
  InstallAnsiServices(kernel);
  InstallWorldServices(kernel);
  InstallSamplingSuites(kernel);
  InstallAegpServices(kernel);
  InstallParamUtilsServices(kernel);
}

CommandLedger* ServiceLedger(const char* op) {
  CommandLedger* ledger = CurrentLedger();
  if (ledger == nullptr) {
    // No command, so no host to tell: say it where a person will see it.
    std::fprintf(stderr, "headless host: %s was called outside any command\n", op);
  }
  return ledger;
}

void CheckEffectRef(CommandLedger& ledger, PF_ProgPtr effect_ref, const char* op) {
  // Nothing is returned to the caller, so a service that uses this check carries on after the
  // report.
  if (effect_ref == ledger.effect_ref()) return;
  ledger.kernel().reporter().Raise(CheckId::kForeignEffectRef,
                                   std::string(op) + " was given effect_ref " + Hex(effect_ref) +
                                       ", not the one of this command");
}

Instance* EffectInstance(CommandLedger& ledger, const char* op, PF_ProgPtr effect_ref) {
  Reporter& reporter = ledger.kernel().reporter();
  if (effect_ref != ledger.effect_ref()) {
    reporter.Raise(CheckId::kForeignEffectRef, std::string(op) + " was given effect_ref " +
                                                   Hex(effect_ref) +
                                                   ", which is not this command's");
    return nullptr;
  }
  // A matching effect_ref is not enough, since a command can run without an instance; callers must
  // test the result before using it.
  if (ledger.instance() == nullptr) {
    reporter.Raise(CheckId::kNoInstanceForService, std::string(op) + " was called during " +
                                                       CommandName(ledger.cmd()) +
                                                       ", which is sent for no effect instance");
    return nullptr;
  }
  return ledger.instance();
}

}  // namespace headless
