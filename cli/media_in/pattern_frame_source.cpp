/*
 * Draws a synthetic clip in which each picture shows its own frame number over a moving colour
 * field, with a sweeping bar and a progress strip. Create checks the size and rate before a source
 * exists; Frame then allocates a picture and has Paint fill it in the pixel type of the source's
 * depth. The drawing depends only on the index, the size and the frame count, so frames can be
 * asked for in any order and repeated.
 */
#include "cli/media_in/pattern_frame_source.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "cli/base/channel_scale.h"
#include "cli/media_in/digit_font.h"

namespace cli {
namespace {

struct PatternColour {
  float red = 0, green = 0, blue = 0;
};

constexpr float kTwoPi = 6.2831853f;
constexpr PatternColour kInk{1.0f, 0.95f, 0.3f};
constexpr PatternColour kPanel{0.08f, 0.08f, 0.1f};
constexpr PatternColour kBar{1.0f, 1.0f, 1.0f};
constexpr int kCellsPerHeight = 16;  // glyph cell size = height / this

template <typename Pixel>
Pixel Store(const PatternColour& c);

template <>
PF_Pixel Store<PF_Pixel>(const PatternColour& c) {
  // No clamping is needed: the fixed colours lie within 0 to 1, and the field, 0.5 plus or minus
  // 0.35, stays within 0.15 to 0.85.
  const auto q = [](float v) { return static_cast<A_u_char>(std::lround(v * 255.0f)); };
  return PF_Pixel{255, q(c.red), q(c.green), q(c.blue)};
}
template <>
PF_Pixel16 Store<PF_Pixel16>(const PatternColour& c) {
  const auto q = [](float v) { return static_cast<A_u_short>(std::lround(v * kMax16)); };
  return PF_Pixel16{static_cast<A_u_short>(kMax16), q(c.red), q(c.green), q(c.blue)};
}
template <>
PF_PixelFloat Store<PF_PixelFloat>(const PatternColour& c) {
  return PF_PixelFloat{1.0f, c.red, c.green, c.blue};
}

// Where the frame number goes: cell size, the text, and its top-left corner.
struct Caption {
  std::string text;
  int cell = 1;
  int left = 0, top = 0, width = 0, height = 0;  // the panel behind the text

  bool InPanel(int x, int y) const {
    return x >= left && x < left + width && y >= top && y < top + height;
  }
  // Expects a point for which InPanel holds. With left 100 and cell 4, x 100 to 103 gives gx -1,
  // the margin, and x 104 starts the first glyph. The gap after a glyph and the bottom margin are
  // not caught here: they reach GlyphInk as column kGlyphColumns and row kGlyphRows, which must
  // have no ink.
  bool Inked(int x, int y) const {
    const int gx = (x - left) / cell - 1;  // one cell of panel margin
    const int gy = (y - top) / cell - 1;
    if (gx < 0 || gy < 0) return false;
    const int glyph = gx / (kGlyphColumns + 1);
    const int column = gx % (kGlyphColumns + 1);
    if (glyph >= static_cast<int>(text.size())) return false;
    return GlyphInk(text[static_cast<std::size_t>(glyph)], column, gy);
  }
};

Caption CaptionFor(std::int64_t index, int width, int height) {
  Caption c;
  c.text = std::to_string(index);
  const int glyphs = static_cast<int>(c.text.size());
  const int columns = glyphs * (kGlyphColumns + 1) + 1;  // glyphs, gaps and margins
  const int rows = kGlyphRows + 2;
  // The tighter of height and width decides, so a long number shrinks to fit. In a tiny picture
  // the cell stops at 1 and the panel may overhang, with left or top negative; Paint visits only
  // the picture's own pixels, so the overhang is never drawn.
  c.cell = std::max(1, std::min(height / kCellsPerHeight, width / columns));
  c.width = columns * c.cell;
  c.height = rows * c.cell;
  c.left = (width - c.width) / 2;
  c.top = (height - c.height) / 2;
  return c;
}

template <typename Pixel>
void Paint(headless::OwnedWorld& world, std::int64_t index, std::int64_t frames) {
  const int w = world.shape().width;
  const int h = world.shape().height;
  // Runs from 0 at the first frame to just under 1 at the last.
  const float t = static_cast<float>(index) / static_cast<float>(std::max<std::int64_t>(frames, 1));
  // Each channel of the colour field depends on x, y or x + y alone: one table each.
  std::vector<float> red(static_cast<std::size_t>(w)), green(static_cast<std::size_t>(h)),
      blue(static_cast<std::size_t>(w + h));
  for (int x = 0; x < w; ++x) red[x] = 0.5f + 0.35f * std::sin(kTwoPi * (float(x) / w + t));
  for (int y = 0; y < h; ++y)
    green[y] = 0.5f + 0.35f * std::sin(kTwoPi * (float(y) / h + 0.5f * t) + 2.0f);
  for (int s = 0; s < w + h; ++s)
    blue[s] = 0.5f + 0.35f * std::sin(kTwoPi * (float(s) / (w + h) - t) + 4.0f);

  const Caption caption = CaptionFor(index, w, h);
  const int bar_width = std::max(1, w / 32);
  // At width 640 the bar is 20 wide, so frame 5 of 10 puts its left edge at 0.5 * 620 = 310.
  const int bar_left = static_cast<int>(t * static_cast<float>(w - bar_width));
  const int strip_top = h - std::max(1, h / 24);
  // Counts the current frame as done, so the last one fills the strip: at width 640, frame 5 of 10
  // ends it at 640 * 6 / 10 = 384.
  const int strip_end =
      static_cast<int>(static_cast<float>(w) * (index + 1) / std::max<std::int64_t>(frames, 1));
  const Pixel ink = Store<Pixel>(kInk), panel = Store<Pixel>(kPanel), bar = Store<Pixel>(kBar);

  for (int y = 0; y < h; ++y) {
    Pixel* out = world.At<Pixel>(0, y);
    for (int x = 0; x < w; ++x) {
      // The order of the tests is the stacking order: caption, strip, bar, then field.
      if (caption.InPanel(x, y)) {
        out[x] = caption.Inked(x, y) ? ink : panel;
      } else if (y >= strip_top) {
        out[x] = x < strip_end ? bar : panel;
      } else if (x >= bar_left && x < bar_left + bar_width) {
        out[x] = bar;
      } else {
        // x + y is at most w + h - 2, within the blue table.
        out[x] = Store<Pixel>(PatternColour{red[x], green[y], blue[x + y]});
      }
    }
  }
}

}  // namespace

Status PatternFrameSource::Create(const PatternSpec& pattern, headless::Depth depth,
                                  std::unique_ptr<PatternFrameSource>* source) {
  if (pattern.width < 1 || pattern.height < 1 || pattern.width > 16384 || pattern.height > 16384) {
    return Status::Error("the built-in clip's size must be 1 to 16384 pixels a side");
  }
  MediaTiming timing;
  // Also refuses a frame count below 1, and its timing is kept with the source.
  Status status = TimingFor(pattern.rate, pattern.frame_count, &timing);
  if (!status.ok()) return status;
  source->reset(new PatternFrameSource(pattern, depth, timing));
  return Status::Ok();
}

Status PatternFrameSource::Frame(std::int64_t index,
                                 std::shared_ptr<const headless::OwnedWorld>* world) {
  // A new picture for each call, so one handed out earlier is not painted over while its holder
  // still uses it.
  auto frame = std::make_shared<headless::OwnedWorld>(
      headless::WorldShape{spec_.width, spec_.height, depth_});
  switch (depth_) {
    case headless::Depth::k8: Paint<PF_Pixel>(*frame, index, spec_.frame_count); break;
    case headless::Depth::k16: Paint<PF_Pixel16>(*frame, index, spec_.frame_count); break;
    case headless::Depth::kFloat: Paint<PF_PixelFloat>(*frame, index, spec_.frame_count); break;
  }
  ++produced_;
  *world = std::move(frame);
  return Status::Ok();
}

}  // namespace cli
