/*
 * Prints pointers with %p, whose exact form depends on the platform.
 */
#include "headless/report/address.h"

#include <cstdio>

namespace headless {

std::string Hex(const void* pointer) {
  char text[32];
  std::snprintf(text, sizeof text, "%p", pointer);
  return text;
}

}  // namespace headless
