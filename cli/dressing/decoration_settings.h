// What the renderer may add to a sheet: labels on the cells, a header, a background.
#pragma once

#include "cli/dressing/header_template.h"

namespace cli {

enum class LabelKind { kNone, kTime, kFrames };

// Where in its cell a label sits.
enum class LabelPosition { kBottomRight, kBottomLeft, kTopLeft, kTopRight, kCentre };

// A label's text size: pixels, or a fraction of the cell's smaller side; neither given (both
// 0), an eighth of that side, from 11 to 40 pixels.
struct LabelSize {
  int pixels = 0;
  double fraction = 0;
};

// 0 to 1, straight alpha.
struct Colour {
  float red = 0, green = 0, blue = 0, alpha = 0;
};

struct DecorationSettings {
  LabelKind labels = LabelKind::kNone;
  LabelPosition label_position = LabelPosition::kBottomRight;
  LabelSize label_size;
  bool header = false;
  HeaderTemplate header_template;  // no lines: the file's name over FactsLine
  bool has_background = false;
  Colour background;
  bool flatten = false;  // the output keeps no alpha: lay the sheet over the background or black
};

}  // namespace cli
