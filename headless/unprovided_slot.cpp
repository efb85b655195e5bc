/*
 * Turns a call to a slot the host does not offer into a violation naming table, slot and member;
 * the error is returned even when there is no host to report to.
 */
#include "headless/unprovided_slot.h"

#include <string>

#include "headless/services.h"

namespace headless {

int ReportUnprovided(const char* table, std::size_t slot, const char* name) {
  const std::string call = std::string(table) + " slot " + std::to_string(slot) + " (" + name + ")";
  Host* host = ServiceHost(call.c_str());
  if (host != nullptr) {
    host->reporter().Violation("called " + call +
                               ", which this host does not provide; check the table's layout "
                               "and call only the slots the host offers");
  }
  return PF_Err_INVALID_CALLBACK;
}

}  // namespace headless
