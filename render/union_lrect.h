#pragma once

#include "hostapi/pf_world.h"

namespace velm {

// Grows dst to cover src as well. An empty dst (left >= right or top >= bottom) takes src as it
// is, empty or not; an empty src leaves dst alone.
void UnionLRect(const PF_LRect& src, PF_LRect& dst);

}  // namespace velm
