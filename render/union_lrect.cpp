/*
 * Merges one rectangle into another in place, settling the empty cases before comparing edges.
 */
#include "render/union_lrect.h"

#include <algorithm>

namespace velm {
namespace {

bool IsEmpty(const PF_LRect& r) { return r.left >= r.right || r.top >= r.bottom; }

}  // namespace

void UnionLRect(const PF_LRect& src, PF_LRect& dst) {
  if (IsEmpty(dst)) {
    dst = src;
    return;
  }
  // Otherwise an empty src at 0, 0 would pull a left edge of 10 to 0.
  if (IsEmpty(src)) return;
  dst.left = std::min(dst.left, src.left);
  dst.top = std::min(dst.top, src.top);
  dst.right = std::max(dst.right, src.right);
  dst.bottom = std::max(dst.bottom, src.bottom);
}

}  // namespace velm
