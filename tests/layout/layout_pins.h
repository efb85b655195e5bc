// The two checks of the layout facts: a type's size, and a member's offset and size.
#pragma once

#include <cstddef>

#include "hostapi/host_api.h"

#define VELM_PIN_SIZE(Type, bytes) \
  static_assert(sizeof(Type) == (bytes), #Type " must be " #bytes " bytes, as in the host")
#define VELM_PIN(Type, member, offset, bytes)                                      \
  static_assert(offsetof(Type, member) == (offset),                                \
                #Type "." #member " must be at byte " #offset ", as in the host"); \
  static_assert(sizeof(static_cast<Type*>(nullptr)->member) == (bytes),            \
                #Type "." #member " must be " #bytes " bytes, as in the host")
