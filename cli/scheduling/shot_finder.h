// The shots of a video: where one shot cuts to the next, from a score of the difference of each
// frame from the one before (as FFmpeg's scene score makes it: the mean absolute difference of
// the luma, less the change of that difference from the frame before). The score is measured
// on a small grey copy of every frame the decoder gives out when it leaves out the B-pictures and
// the loop filter (a cut is then found at the first I- or P-picture after it, a few frames late
// at most), the clip decoded in groups of keyframes side by side on every core.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "cli/base/status.h"
#include "cli/scheduling/video_frame_source.h"

namespace cli {

// The score from which a frame starts a new shot: FFmpeg's usual choice for its scene filter.
inline constexpr double kDefaultSceneThreshold = 0.3;

// A cut at frame `at` (the first frame of the new shot), with its score 0 to 1.
struct ShotCut {
  std::int64_t at = 0;
  double score = 0;
};

// Called with the frames looked at so far, from any thread, each time a group is done.
using ScanProgress = std::function<void(std::int64_t frames_done)>;

// The score of each frame of [first, end) against the frame before, (*scores)[i] for frame
// first + i; the first frame scores 0.
Status SceneScores(const VideoFrameSource& video, int cores, std::int64_t first, std::int64_t end,
                   std::vector<double>* scores, const ScanProgress& progress = nullptr);

// The cuts whose score reaches threshold, at most most_shots - 1 of them (those with the
// largest scores), in time order.
std::vector<ShotCut> CutsOf(const std::vector<double>& scores, double threshold,
                            std::int64_t most_shots);

// A keyframe at most this share of a shot's length from its middle stands in for the middle.
inline constexpr std::int64_t kKeyframeReachDivisor = 32;

// One frame from the middle of each shot the cuts make of a clip of frame_count frames: the
// middle itself, or the keyframe nearest it (the earlier on a tie) when one lies no farther from
// it than a thirty-second of the shot's length. A keyframe decodes on its own, where the middle
// needs every picture it refers to from its keyframe on: when cuts are dropped, the middle of two
// shots of about the same length lies beside the keyframe of the cut between them. keyframes:
// in order, in the same frame numbers as the cuts.
std::vector<std::int64_t> MiddleFrames(const std::vector<ShotCut>& cuts, std::int64_t frame_count,
                                       const std::vector<std::int64_t>& keyframes = {});

}  // namespace cli
