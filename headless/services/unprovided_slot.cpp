/*
 * Describes the called slot once, in the form "table slot 3 (name)", for both the ledger lookup
 * and the report, and returns the failure code whether or not a command is running.
 */
#include "headless/services/unprovided_slot.h"

#include <string>

#include "headless/services/services.h"

namespace headless {

int ReportUnprovided(const char* table, std::size_t slot, const char* name) {
  const std::string call = std::string(table) + " slot " + std::to_string(slot) + " (" + name + ")";
  if (CommandLedger* ledger = ServiceLedger(call.c_str())) {
    ledger->kernel().reporter().Raise(CheckId::kUnprovidedSlot,
                                      "called " + call + ", which this host does not provide");
  }
  return PF_Err_INVALID_CALLBACK;
}

}  // namespace headless
