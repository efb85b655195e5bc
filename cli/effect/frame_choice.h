// Which frame a cell shows when its planned frame is not worth looking at: a blank frame (black,
// white or one flat colour) gives way to the nearest frame that is not, searched forward then
// backward; a frame much less sharp than those beside it gives way to the sharpest of them; and
// in the fast mode every planned frame gives way to the keyframe nearest it, which decodes alone.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "cli/base/status.h"
#include "cli/media_in/frame_source.h"
#include "headless/world.h"

namespace cli {

// The luma spread (0 to 255) below which a frame counts as blank.
inline constexpr double kDefaultBlankLevel = 6.0;
// A frame is blurred when a frame beside it is this many times sharper.
inline constexpr double kBlurFactor = 2.0;
// How far either side of a planned frame the sharper frames are looked for.
inline constexpr std::int64_t kBlurWindow = 3;
// A frame whose Laplacian variance (frame_measures.h) is at least this share of its luma
// variance is sharp for its contrast and is kept without decoding its neighbours: the search
// costs a short decode, so it is spent on soft frames only. Sharp test patterns measure 0.25 to
// 0.65 on the 96-block grid, the same patterns under a blur of 6 pixels about 0.01. Below the
// level every frame of the window is decoded and the sharpest shown (if twice as sharp).
inline constexpr double kSharpLevel = 0.1;

enum class ChoiceReason { kBlank, kBlurry, kKeyframe };
// "blank", "blurred", "keyframe".
const char* ReasonWord(ChoiceReason reason);

struct ChoiceRules {
  bool skip_blank = false;
  double blank_level = kDefaultBlankLevel;
  bool skip_blurry = false;
  // The farthest a stand-in may lie from its planned frame: half the spacing between cells.
  std::int64_t reach = 0;
  // Whether a stand-in may come before its planned frame (a seek preview's thumbnail stays
  // within its cue, which starts at the planned frame).
  bool look_back = true;
  // Fast mode: the clip's keyframes in order; each planned frame shows the nearest of them.
  std::vector<std::int64_t> keyframes;

  bool judges() const { return (skip_blank || skip_blurry) && reach > 0; }
};

// A cell that shows another frame than its planned one, and why.
struct Substitution {
  std::int64_t planned = 0;
  std::int64_t shown = 0;
  ChoiceReason reason = ChoiceReason::kBlank;
};

// Which frame a layer's frame shows when the rules gave it a stand-in, and why.
class StandIns {
 public:
  virtual ~StandIns() = default;
  // The frame shown for the layer's frame index, as far as the frames asked for so far tell.
  virtual std::int64_t ShownFor(std::int64_t index) const = 0;
  // Whether the layer's frame index was shown as another, and how.
  virtual bool SubstitutionFor(std::int64_t index, Substitution* substitution) const = 0;
};

// The keyframe nearest index (the earlier one on a tie), or index when there are none.
std::int64_t NearestKeyframe(const std::vector<std::int64_t>& keyframes, std::int64_t index);

bool IsBlank(const headless::OwnedWorld& frame, double level);
// Whether a frame with these measures is sharp for its contrast (kSharpLevel).
bool SharpForItsContrast(const headless::OwnedWorld::Measures& measures);

// The frames the blur test compares planned frame index with, nearest first: worth decoding
// beside it.
std::vector<std::int64_t> BlurNeighbours(const ChoiceRules& rules, std::int64_t index);

// For the planned frame index, produced as *frame: when the rules find it wanting, a better
// frame of source within their reach replaces *frame and *found is its index (else *found is
// index). *reason says which rule chose. Fails only when memory runs out; a neighbour that
// cannot be produced is passed over.
Status ChooseFrame(FrameSource& source, const ChoiceRules& rules, std::int64_t index,
                   std::shared_ptr<const headless::OwnedWorld>* frame, std::int64_t* found,
                   ChoiceReason* reason);

}  // namespace cli
