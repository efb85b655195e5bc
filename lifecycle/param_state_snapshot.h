// The sequence data of one effect instance, in one of two forms: the one-byte initial form that
// sequence setup leaves, or a snapshot of the host's parameter state, opaque to the effect and
// only ever handed back to the host for comparison.
#pragma once

#include "hostapi/host_api.h"

namespace velm {

struct ParamStateSnapshot {
  PF_State state;
};

inline constexpr A_HandleSize kInitialSnapshotSize = 1;
inline constexpr A_u_char kInitialSnapshotByte = 0;
inline constexpr A_HandleSize kSnapshotSize = sizeof(ParamStateSnapshot);
static_assert(kSnapshotSize == 16, "a snapshot is exactly one PF_State");

// Whether a sequence block of this many bytes is a snapshot the host can compare against; the
// initial form is shorter and must never be handed to the host as a PF_State.
constexpr bool HoldsSnapshot(A_HandleSize block_size) { return block_size >= kSnapshotSize; }

}  // namespace velm
