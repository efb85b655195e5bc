#include "cli/dressing/sheet_decorations.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "cli/dressing/sheet_paint.h"
#include "cli/effect/planned_frames.h"

namespace cli {
namespace {

const Colour kBlack{0, 0, 0, 1};
const Colour kWhite{1, 1, 1, 1};
const Colour kLabelBox{0, 0, 0, 0.55f};
constexpr int kSmallestText = 8;

struct LabelledCell {
  velm::CellRect rect;
  std::int64_t frame = 0;
};

// The cells that show a frame of the clip: not those past Split, nor those whose time falls
// outside the clip.
std::vector<LabelledCell> ShownCells(const EffectControls& controls, const MediaTiming& timing,
                                     std::int64_t current_frame, A_long width, A_long height) {
  const velm::FramePlan plan = SheetPlan(controls, timing, current_frame);
  const std::vector<std::int64_t> planned = PlanFrames(controls, timing, current_frame).cells;
  std::vector<LabelledCell> cells;
  for (std::int32_t j = 0; j < static_cast<std::int32_t>(planned.size()); ++j) {
    const std::int64_t frame = planned[static_cast<std::size_t>(j)];
    if (frame < 0 || frame >= timing.frame_count) continue;
    const velm::CellRect rect = plan.grid == 1 ? velm::CellRect{0, 0, width, height}
                                               : velm::CellRectFor(plan, j, width, height);
    cells.push_back(LabelledCell{rect, frame});
  }
  return cells;
}

// The largest text size up to wanted whose line fits in room pixels.
int FittingSize(Font& font, const std::string& text, int wanted, int room) {
  int size = wanted;
  while (size > kSmallestText && font.Width(text, size) > room) --size;
  return size;
}

std::string RateText(FrameRate rate) {
  char text[32];
  if (rate.den == 1) {
    std::snprintf(text, sizeof text, "%lld fps", static_cast<long long>(rate.num));
  } else {
    std::snprintf(text, sizeof text, "%.3f",
                  static_cast<double>(rate.num) / static_cast<double>(rate.den));
    std::string s = text;
    while (s.back() == '0') s.pop_back();
    if (s.back() == '.') s.pop_back();
    return s + " fps";
  }
  return text;
}

float Luminance(const Colour& c) { return 0.2126f * c.red + 0.7152f * c.green + 0.0722f * c.blue; }

}  // namespace

std::string ClockText(double seconds) {
  const long long ms = std::llround(std::max(seconds, 0.0) * 1000.0);
  char text[40];
  std::snprintf(text, sizeof text, "%lld:%02lld:%02lld.%03lld", ms / 3600000, ms / 60000 % 60,
                ms / 1000 % 60, ms % 1000);
  return text;
}

std::string SizeText(std::int64_t bytes) {
  char text[40];
  if (bytes < 1024) {
    std::snprintf(text, sizeof text, "%lld bytes", static_cast<long long>(bytes));
  } else if (bytes < 1024 * 1024) {
    std::snprintf(text, sizeof text, "%.0f KB", static_cast<double>(bytes) / 1024.0);
  } else if (bytes < 1024LL * 1024 * 1024) {
    std::snprintf(text, sizeof text, "%.1f MB", static_cast<double>(bytes) / (1024.0 * 1024.0));
  } else {
    std::snprintf(text, sizeof text, "%.2f GB",
                  static_cast<double>(bytes) / (1024.0 * 1024.0 * 1024.0));
  }
  return text;
}

std::string FactsLine(const ClipFacts& facts) {
  const std::string dot = "  \xC2\xB7  ";  // a middle dot between the facts
  std::string line = ClockText(SecondsOf(facts.timing, facts.timing.frame_count)) + dot +
                     std::to_string(facts.width) + "x" + std::to_string(facts.height) + dot +
                     RateText(facts.rate);
  if (!facts.codec.empty()) line += dot + facts.codec;
  if (facts.file_bytes >= 0) line += dot + SizeText(facts.file_bytes);
  return line;
}

Status SheetDecorator::Create(const DecorationSettings& settings, const EffectControls& controls,
                              const ClipFacts& facts, std::unique_ptr<SheetDecorator>* decorator) {
  std::unique_ptr<SheetDecorator> d(new SheetDecorator());
  d->settings_ = settings;
  d->controls_ = controls;
  d->facts_ = facts;
  if (settings.labels != LabelKind::kNone || settings.header) {
    Status status = Font::Load(&d->font_);
    if (!status.ok()) return status;
  }
  *decorator = std::move(d);
  return Status::Ok();
}

bool SheetDecorator::active() const {
  return settings_.labels != LabelKind::kNone || settings_.header || settings_.has_background ||
         settings_.flatten;
}

std::string SheetDecorator::TakeWarning() {
  std::string w;
  w.swap(warning_);
  return w;
}

Status SheetDecorator::Apply(std::int64_t current_frame,
                             std::unique_ptr<headless::OwnedWorld>* sheet) {
  // The background first, so that the labels' boxes darken what will be seen.
  if (settings_.has_background) {
    PaintUnder(sheet->get(), settings_.background);
  } else if (settings_.flatten) {
    PaintUnder(sheet->get(), kBlack);
  }
  Status status = Status::Ok();
  if (settings_.labels != LabelKind::kNone) status = DrawLabels(current_frame, sheet->get());
  if (status.ok() && settings_.header) status = AddHeader(sheet);
  return status;
}

Status SheetDecorator::DrawLabels(std::int64_t current_frame, headless::OwnedWorld* sheet) {
  const A_long width = sheet->shape().width, height = sheet->shape().height;
  std::vector<LabelledCell> cells = ShownCells(
      controls_, shown_frame_ ? layer_timing_ : facts_.timing, current_frame, width, height);
  if (shown_frame_) {
    for (LabelledCell& c : cells) c.frame = shown_frame_(c.frame);
  }
  if (cells.empty()) return Status::Ok();
  int smallest = INT32_MAX;
  for (const LabelledCell& c : cells)
    smallest = std::min({smallest, c.rect.x1 - c.rect.x0, c.rect.y1 - c.rect.y0});
  if (smallest < kSmallestLabelledCell) {
    if (!warned_) {
      warning_ = "the cells are " + std::to_string(smallest) +
                 " pixels across, too small for labels (" + std::to_string(kSmallestLabelledCell) +
                 " or more); the labels are left out";
      warned_ = true;
    }
    return Status::Ok();
  }
  for (const LabelledCell& c : cells) {
    const std::string text = settings_.labels == LabelKind::kFrames
                                 ? std::to_string(c.frame)
                                 : ClockText(SecondsOf(facts_.timing, c.frame));
    const A_long cell_w = c.rect.x1 - c.rect.x0, cell_h = c.rect.y1 - c.rect.y0;
    const int wanted = std::clamp(static_cast<int>(std::min(cell_w, cell_h) / 8), 11, 40);
    const int margin = std::max(2, wanted / 4);
    const int size = FittingSize(*font_, text, wanted, cell_w - 4 * margin);
    TextMask mask;
    Status status = font_->Render(text, size, &mask);
    if (!status.ok()) return status;
    // Bottom right, the box a margin in from the cell's edges, the text a margin inside it.
    const PaintRect box{c.rect.x1 - margin - mask.width - 2 * margin,
                        c.rect.y1 - margin - mask.height - margin, c.rect.x1 - margin,
                        c.rect.y1 - margin};
    PaintOver(sheet,
              PaintRect{std::max<A_long>(box.x0, c.rect.x0), std::max<A_long>(box.y0, c.rect.y0),
                        box.x1, box.y1},
              kLabelBox);
    PaintMask(sheet, mask, box.x0 + margin, box.y0 + margin / 2, kWhite);
  }
  return Status::Ok();
}

Status SheetDecorator::AddHeader(std::unique_ptr<headless::OwnedWorld>* sheet) {
  const headless::WorldShape shape = (*sheet)->shape();
  const std::string lines[2] = {facts_.name, FactsLine(facts_)};
  const int wanted = std::clamp(static_cast<int>(shape.width / 48), 10, 28);
  const int pad = std::max(3, wanted / 2);
  int size = wanted;
  for (const std::string& line : lines)
    size = std::min(size, FittingSize(*font_, line, wanted, shape.width - 2 * pad));
  TextMask masks[2];
  for (int i = 0; i < 2; ++i) {
    Status status = font_->Render(lines[i], size, &masks[i]);
    if (!status.ok()) return status;
  }
  const A_long strip = pad + masks[0].height + masks[1].height + pad;
  headless::WorldShape taller = shape;
  taller.height = shape.height + strip;
  taller.row_padding = 0;
  taller.bottom_up = false;
  auto out = std::make_unique<headless::OwnedWorld>(taller);
  const Colour fill = settings_.has_background ? settings_.background : kBlack;
  PaintOver(out.get(), PaintRect{0, 0, taller.width, strip}, fill);
  const Colour ink = fill.alpha < 0.5f || Luminance(fill) < 0.5f ? kWhite : kBlack;
  PaintMask(out.get(), masks[0], pad, pad, ink);
  PaintMask(out.get(), masks[1], pad, pad + masks[0].height, ink);
  CopyRows(**sheet, out.get(), strip);
  *sheet = std::move(out);
  return Status::Ok();
}

}  // namespace cli
