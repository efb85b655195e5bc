// What the effect declares about itself: names, version and capability flags. The property list,
// the about text and global setup all read these, so the pairs that must agree cannot drift.
#pragma once

#include "hostapi/pf_basic.h"

namespace velm {

inline constexpr char kEffectName[] = "Velmorandastine";
inline constexpr char kMatchName[] = "Velmorandastine by Dulvenoth";
inline constexpr char kCategory[] = "Ostrel";
inline constexpr char kAboutTagline[] = "Imagination!";
inline constexpr char kAegpRegistrationName[] = "Error!";

inline constexpr int kVersionMajor = 1;
inline constexpr int kVersionMinor = 0;
inline constexpr int kVersionBug = 0;
inline constexpr int kVersionStageRelease = 3;
inline constexpr int kVersionBuild = 1;

// The host's packed version layout: build in bits 0-8, stage 9-10, fix level 11-14,
// subversion 15-18, the version's low three bits 19-21 and its high bits 26-29.
constexpr A_u_long PackVersion(int major, int minor, int bug, int stage, int build) {
  return ((static_cast<A_u_long>(major >> 3) & 0xF) << 26) |
         ((static_cast<A_u_long>(major) & 0x7) << 19) |
         ((static_cast<A_u_long>(minor) & 0xF) << 15) | ((static_cast<A_u_long>(bug) & 0xF) << 11) |
         ((static_cast<A_u_long>(stage) & 0x3) << 9) | (static_cast<A_u_long>(build) & 0x1FF);
}

inline constexpr A_u_long kEffectVersion =
    PackVersion(kVersionMajor, kVersionMinor, kVersionBug, kVersionStageRelease, kVersionBuild);
static_assert(kEffectVersion == 0x80601, "the declared effect version");

// The fields of a packed version, for a reader of the value a plug-in reports.
struct VersionFields {
  int major, minor, bug, stage, build;
};
constexpr VersionFields UnpackVersion(A_u_long packed) {
  return {static_cast<int>(((packed >> 26) & 0xF) << 3 | ((packed >> 19) & 0x7)),
          static_cast<int>((packed >> 15) & 0xF), static_cast<int>((packed >> 11) & 0xF),
          static_cast<int>((packed >> 9) & 0x3), static_cast<int>(packed & 0x1FF)};
}
static_assert(UnpackVersion(PackVersion(13, 2, 7, 1, 300)).major == 13 &&
                  UnpackVersion(PackVersion(13, 2, 7, 1, 300)).build == 300,
              "the packed version layout reads back");

inline constexpr A_long kGlobalOutFlags =
    PF_OutFlag_WIDE_TIME_INPUT | PF_OutFlag_USE_OUTPUT_EXTENT | PF_OutFlag_DEEP_COLOR_AWARE |
    PF_OutFlag_SEND_UPDATE_PARAMS_UI;
inline constexpr A_long kGlobalOutFlags2 =
    PF_OutFlag2_SUPPORTS_SMART_RENDER | PF_OutFlag2_FLOAT_COLOR_AWARE;
static_assert(kGlobalOutFlags == 0x6000042 && kGlobalOutFlags2 == 0x1400, "declared flags");

}  // namespace velm
