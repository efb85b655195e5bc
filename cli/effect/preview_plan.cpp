/*
 * Lays out seek previews in integer arithmetic. PlanCues cuts the clip's length into intervals and
 * gives each cue a frame and a place; MoveToKeyframes and LastFrameOf then work on those cues.
 * LayoutSprite counts columns x rows cues to a sprite just as PlanCues does, and the two must
 * agree.
 */
#include "cli/effect/preview_plan.h"

#include <algorithm>

#include "cli/effect/frame_choice.h"

namespace cli {

std::int64_t ClipEndMs(const MediaTiming& timing) {
  const std::int64_t ticks = timing.frame_count * timing.time_step;
  const std::int64_t scale = timing.time_scale;
  // Adding half the divisor rounds to the nearest: 100 frames of 1001 ticks at scale 30000 last
  // 3336.67 ms and give 3337.
  return std::max<std::int64_t>(1, (ticks * 2000 + scale) / (2 * scale));
}

std::int64_t FrameAtMs(const MediaTiming& timing, std::int64_t ms) {
  // Exact in integers: a frame starting at 1001/30000 s is not 33 or 34 ms from the start.
  const std::int64_t frame =
      ms * static_cast<std::int64_t>(timing.time_scale) / (std::int64_t{1000} * timing.time_step);
  return std::min(frame, timing.frame_count - 1);
}

std::vector<PreviewCue> PlanCues(const PreviewSettings& settings, const MediaTiming& timing) {
  const std::int64_t end = ClipEndMs(timing);
  const std::int64_t interval = std::max<std::int64_t>(1, settings.interval_ms);
  // Rounded up, so a remainder gets a shorter cue of its own: 25000 ms at 10000 gives 3 cues, the
  // last from 20000 to 25000.
  const std::int64_t count = std::max<std::int64_t>(1, (end + interval - 1) / interval);
  const std::int64_t per_sprite = static_cast<std::int64_t>(settings.columns) * settings.rows;
  std::vector<PreviewCue> cues(static_cast<std::size_t>(count));
  for (std::int64_t k = 0; k < count; ++k) {
    PreviewCue& cue = cues[static_cast<std::size_t>(k)];
    cue.start_ms = k * interval;
    cue.end_ms = std::min(end, (k + 1) * interval);
    cue.frame = FrameAtMs(timing, cue.start_ms);
    cue.sprite = static_cast<int>(k / per_sprite);
    // With 10 x 10 thumbnails of 320 x 180, cue 123 has place 23 in sprite 1: x = 3 * 320 = 960, y
    // = 2 * 180 = 360.
    const std::int64_t place = k % per_sprite;
    cue.x = static_cast<int>(place % settings.columns) * settings.thumb_width;
    cue.y = static_cast<int>(place / settings.columns) * settings.thumb_height;
  }
  return cues;
}

std::int64_t LastFrameOf(const PreviewCue& cue, const MediaTiming& timing) {
  // end_ms is exclusive, hence the - 1. The max covers a cue whose frame already lies past its
  // interval, as a move to a later keyframe can cause.
  return std::max(cue.frame, FrameAtMs(timing, cue.end_ms - 1));
}

void MoveToKeyframes(const std::vector<std::int64_t>& keyframes, std::vector<PreviewCue>* cues) {
  for (PreviewCue& cue : *cues) cue.frame = NearestKeyframe(keyframes, cue.frame);
}

int SpriteCount(const PreviewSettings& settings, std::size_t cues) {
  const std::size_t per_sprite = static_cast<std::size_t>(settings.columns) * settings.rows;
  return static_cast<int>((cues + per_sprite - 1) / per_sprite);
}

SpriteLayout LayoutSprite(const PreviewSettings& settings, std::size_t cues, int sprite) {
  const int columns = settings.columns;
  const std::int64_t per_sprite = static_cast<std::int64_t>(columns) * settings.rows;
  const std::int64_t first = sprite * per_sprite;
  const std::int64_t count =
      std::min<std::int64_t>(per_sprite, static_cast<std::int64_t>(cues) - first);
  SpriteLayout layout;
  layout.grid = std::max(columns, settings.rows);
  const std::int64_t grid = layout.grid;
  layout.rows_used = static_cast<int>((count + columns - 1) / columns);
  layout.columns_used = layout.rows_used == 1 ? static_cast<int>(count) : columns;
  // Places count along the sprite's columns, cells along the wider grid. With 2 columns, 3 rows
  // and 5 cues the grid is 3, the last cell is 4 / 2 * 3 + 0 = 6, and the 7 frames show cues 0, 1,
  // -1, 2, 3, -1, 4.
  const std::int64_t last_cell = (count - 1) / columns * grid + (count - 1) % columns;
  const std::int64_t frames = std::max(last_cell + 1, (grid - 1) * (grid - 1) + 1);
  for (std::int64_t j = 0; j < frames; ++j) {
    const std::int64_t column = j % grid;
    const std::int64_t place = j / grid * columns + column;
    layout.cue_of_frame.push_back(column < columns && place < count ? first + place : -1);
  }
  return layout;
}

}  // namespace cli
