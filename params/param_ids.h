// The effect's parameters: indices, "Mode" values, names, ranges and defaults. Parameter setup,
// the visibility pass, the render and the tests all read them from here.
#pragma once

#include "hostapi/host_api.h"

namespace velm {

enum : PF_ParamIndex {
  PARAM_INPUT = 0,
  PARAM_SPLIT = 1,
  PARAM_MODE = 2,
  PARAM_START = 3,
  PARAM_END = 4,
  PARAM_PER = 5,
  PARAM_COUNT = 6,
};

enum : A_long {
  MODE_NORMAL = 1,
  MODE_CURRENT = 2,
};

inline constexpr char kSplitName[] = "Split";
inline constexpr char kModeName[] = "Mode";
inline constexpr char kStartName[] = "Start";
inline constexpr char kEndName[] = "End";
inline constexpr char kPerName[] = "Per";
inline constexpr char kModeChoices[] = "Normal|Current";

inline constexpr PF_Fixed kFixedOne = 0x10000;
inline constexpr PF_Fixed kFixedHundred = 100 * kFixedOne;

struct IntSliderSpec {
  A_long valid_min, valid_max, slider_min, slider_max, dephault;
};
inline constexpr IntSliderSpec kSplitSpec{1, 100, 1, 16, 1};
inline constexpr IntSliderSpec kPerSpec{-1000, 1000, -10, 10, 1};

inline constexpr A_short kModeChoiceCount = 2;
inline constexpr A_short kModeDefault = MODE_NORMAL;

inline constexpr PF_Fixed kStartDefault = 0;
inline constexpr PF_Fixed kEndDefault = kFixedHundred;
inline constexpr A_short kPercentPrecision = 1;

}  // namespace velm
