// Addresses as the host logs and reports them.
#pragma once

#include <cstdint>
#include <string>

namespace headless {

// A pointer as an integer argument of the call log.
inline std::int64_t AddressArg(const void* pointer) {
  return static_cast<std::int64_t>(reinterpret_cast<std::intptr_t>(pointer));
}

// A pointer as a report shows it.
std::string Hex(const void* pointer);

}  // namespace headless
