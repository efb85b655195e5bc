// What the renderer may add to a sheet: labels on the cells, a header, a background.
#pragma once

namespace cli {

enum class LabelKind { kNone, kTime, kFrames };

// 0 to 1, straight alpha.
struct Colour {
  float red = 0, green = 0, blue = 0, alpha = 0;
};

struct DecorationSettings {
  LabelKind labels = LabelKind::kNone;
  bool header = false;
  bool has_background = false;
  Colour background;
  bool flatten = false;  // the output keeps no alpha: lay the sheet over the background or black
};

}  // namespace cli
