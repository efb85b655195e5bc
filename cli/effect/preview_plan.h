// The arithmetic of seek previews, free of any decoding: one cue per interval from the clip's
// start to its end, the frame on screen at each cue's start, and where each cue's thumbnail lies
// in which sprite sheet. Each sprite is a contact sheet the effect draws of a layer made of its
// thumbnails; SpriteLayout says which thumbnail that layer shows at each of its frames.
#pragma once

#include <cstdint>
#include <vector>

#include "cli/media_in/media_timing.h"

namespace cli {

struct PreviewSettings {
  std::int64_t interval_ms = 10000;
  int thumb_width = 320, thumb_height = 180;
  int columns = 10, rows = 10;  // thumbnails per sprite
};

struct PreviewCue {
  std::int64_t start_ms = 0, end_ms = 0;  // [start, end) of the clip's time
  std::int64_t frame = 0;                 // the clip's frame on screen at start_ms
  int sprite = 0;                         // counted from 0
  int x = 0, y = 0;                       // the thumbnail's top-left corner in its sprite
};

// The clip's length in whole milliseconds, rounded to the nearest (at least 1).
std::int64_t ClipEndMs(const MediaTiming& timing);

// The frame on screen at ms after the clip starts (the last frame at or past the end).
std::int64_t FrameAtMs(const MediaTiming& timing, std::int64_t ms);

// Back to back from 0, the last ending at the clip's end; a clip shorter than one interval has
// one cue.
std::vector<PreviewCue> PlanCues(const PreviewSettings& settings, const MediaTiming& timing);

int SpriteCount(const PreviewSettings& settings, std::size_t cues);

// The last frame on screen before the cue ends (at least its own frame): the farthest its
// thumbnail may move forward when its frame is not worth showing.
std::int64_t LastFrameOf(const PreviewCue& cue, const MediaTiming& timing);

// The fast mode: each cue's thumbnail is the keyframe nearest its frame (the clip's keyframes in
// order; none leaves the cues as they are). The cues keep their times.
void MoveToKeyframes(const std::vector<std::int64_t>& keyframes, std::vector<PreviewCue>* cues);

// One sprite as the effect draws it: a layer of `frames` frames at Split `frames`, 0% to 100%,
// whose frame j lands in cell j of a grid x grid sheet. cue_of_frame[j] is the cue whose
// thumbnail that frame shows, or -1 for a cell outside the sprite's columns or past its last cue
// (left transparent). The sheet is then cut to its first columns_used x rows_used thumbnails:
// every column but for a sprite of one row, which holds only its thumbnails.
struct SpriteLayout {
  int grid = 1;
  int columns_used = 1, rows_used = 1;
  std::vector<std::int64_t> cue_of_frame;
};

// The sheet's side is max(columns, rows); the layer has at least (grid - 1)^2 + 1 frames, so
// that the effect's grid for Split = its frame count is that side.
SpriteLayout LayoutSprite(const PreviewSettings& settings, std::size_t cues, int sprite);

}  // namespace cli
