// What the renderer adds to a rendered sheet, after the effect and outside it: a label on each
// cell that shows a frame, a header strip naming the clip, and a background under the
// transparent parts. All of it is drawn at the sheet's own depth.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "cli/base/status.h"
#include "cli/dressing/clip_facts.h"
#include "cli/dressing/decoration_settings.h"
#include "cli/dressing/font.h"
#include "cli/effect/effect_session.h"
#include "cli/media_in/media_timing.h"
#include "headless/world.h"
#include "render/frame_plan.h"

namespace cli {

// Cells narrower or lower than this get no label.
inline constexpr int kSmallestLabelledCell = 90;

class SheetDecorator {
 public:
  static Status Create(const DecorationSettings& settings, const EffectControls& controls,
                       const ClipFacts& facts, std::unique_ptr<SheetDecorator>* decorator);

  bool active() const;
  // When the cells show other frames than the clip's planned ones: the timing of the layer the
  // effect was shown, and the clip's frame shown for each of its frames. Labels then name the
  // frame shown.
  void set_cell_frames(const MediaTiming& layer_timing,
                       std::function<std::int64_t(std::int64_t)> shown_frame) {
    layer_timing_ = layer_timing;
    shown_frame_ = std::move(shown_frame);
  }
  // Decorates the sheet the effect rendered with the current time at current_frame; a header
  // replaces it with a taller one.
  Status Apply(std::int64_t current_frame, std::unique_ptr<headless::OwnedWorld>* sheet);
  // A note for the user, once: why the labels were left out. Empty when there is none.
  std::string TakeWarning();

 private:
  SheetDecorator() = default;
  Status DrawLabels(std::int64_t current_frame, headless::OwnedWorld* sheet);
  Status DrawLabel(const std::string& text, const velm::CellRect& cell,
                   headless::OwnedWorld* sheet);
  Status AddHeader(std::unique_ptr<headless::OwnedWorld>* sheet);

  DecorationSettings settings_;
  EffectControls controls_;
  ClipFacts facts_;
  MediaTiming layer_timing_;
  std::function<std::int64_t(std::int64_t)> shown_frame_;  // empty: the planned frame
  std::unique_ptr<Font> font_;
  std::string warning_;
  bool warned_ = false;
};

}  // namespace cli
