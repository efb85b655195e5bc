/*
 * Adds the background, labels and header to a finished sheet. The background goes under the whole
 * sheet, the labels go on the cells that show a frame of the clip, and last the header is drawn
 * into a taller sheet that takes the old one's place. Labels are laid out from the same controls
 * and timing that plan the cells, so their positions hold only until the header moves the picture
 * down. The settings given at creation decide which steps run and whether a font is loaded.
 * Failures come back as a status, whereas labels that do not fit only leave a warning to be
 * collected.
 */
#include "cli/dressing/sheet_decorations.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "cli/dressing/sheet_paint.h"
#include "cli/dressing/text_fit.h"
#include "cli/effect/planned_frames.h"

namespace cli {
namespace {

const Colour kBlack{0, 0, 0, 1};
const Colour kWhite{1, 1, 1, 1};
// Partly transparent, so that the picture still shows through behind the white text.
const Colour kLabelBox{0, 0, 0, 0.55f};

struct LabelledCell {
  velm::CellRect rect;
  std::int64_t frame = 0;
};

// The cells that show a frame of the clip: not those past Split, nor those whose time falls
// outside the clip.
std::vector<LabelledCell> ShownCells(const EffectControls& controls, const MediaTiming& timing,
                                     std::int64_t current_frame, A_long width, A_long height) {
  // The plan and the frames come from the same arguments, so index j means the same cell in both.
  const velm::FramePlan plan = SheetPlan(controls, timing, current_frame);
  const std::vector<std::int64_t> planned = PlanFrames(controls, timing, current_frame).cells;
  std::vector<LabelledCell> cells;
  for (std::int32_t j = 0; j < static_cast<std::int32_t>(planned.size()); ++j) {
    const std::int64_t frame = planned[static_cast<std::size_t>(j)];
    if (frame < 0 || frame >= timing.frame_count) continue;
    // With a grid of 1 the one cell is the whole sheet.
    const velm::CellRect rect = plan.grid == 1 ? velm::CellRect{0, 0, width, height}
                                               : velm::CellRectFor(plan, j, width, height);
    cells.push_back(LabelledCell{rect, frame});
  }
  return cells;
}

// An eighth of the cell's smaller side, or what was asked for; never below kSmallestText.
int LabelTextSize(const LabelSize& asked, A_long cell_w, A_long cell_h) {
  const int side = static_cast<int>(std::min(cell_w, cell_h));
  // At most half the cell, so that the box stays inside it.
  const auto limited = [side](long size) {
    // The upper limit is itself held to at least kSmallestText, because std::clamp is undefined
    // when its limits cross, as they would in a very small cell.
    return static_cast<int>(
        std::clamp<long>(size, kSmallestText, std::max(kSmallestText, side / 2)));
  };
  if (asked.pixels > 0) return limited(asked.pixels);
  // A fraction is taken of the cell's smaller side: 0.1 of 300 asks for 30 pixels.
  if (asked.fraction > 0) return limited(std::lround(asked.fraction * side));
  // With no size asked for, a side of 240 gives 30, a side of 60 is raised from 7 to 11, and a
  // side of 400 is held at 40.
  return std::clamp(side / 8, 11, 40);
}

// The file's name over the facts, as the header always was.
const HeaderTemplate& DefaultHeader() {
  static const HeaderTemplate header = [] {
    // The status can be ignored, as the text is fixed and both of its fields are in the table.
    HeaderTemplate parsed;
    (void)ParseHeaderTemplate("", "{name}\n{facts}", &parsed);
    return parsed;
  }();
  return header;
}

// Perceived brightness from 0 to 1, in which green counts most; AddHeader chooses its ink by it.
float Luminance(const Colour& c) { return 0.2126f * c.red + 0.7152f * c.green + 0.0722f * c.blue; }

}  // namespace

Status SheetDecorator::Create(const DecorationSettings& settings, const EffectControls& controls,
                              const ClipFacts& facts, std::unique_ptr<SheetDecorator>* decorator) {
  std::unique_ptr<SheetDecorator> d(new SheetDecorator());
  d->settings_ = settings;
  d->controls_ = controls;
  d->facts_ = facts;
  // Without labels or a header font_ stays null. DrawLabel and AddHeader use it unchecked, which
  // holds because Apply reaches them only under these same settings.
  if (settings.labels != LabelKind::kNone || settings.header) {
    Status status = Font::Load(&d->font_);
    if (!status.ok()) return status;
  }
  *decorator = std::move(d);
  return Status::Ok();
}

// Tests the same settings as Apply does, so a new kind of decoration has to be added in both
// places.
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
    // A chosen background takes precedence over flatten, which otherwise fills with black.
    PaintUnder(sheet->get(), settings_.background);
  } else if (settings_.flatten) {
    PaintUnder(sheet->get(), kBlack);
  }
  Status status = Status::Ok();
  // Labels go before the header, because the cell rectangles are measured on the sheet as rendered
  // and would be off by the strip's height afterwards.
  if (settings_.labels != LabelKind::kNone) status = DrawLabels(current_frame, sheet->get());
  if (status.ok() && settings_.header) status = AddHeader(sheet);
  return status;
}

Status SheetDecorator::DrawLabels(std::int64_t current_frame, headless::OwnedWorld* sheet) {
  const A_long width = sheet->shape().width, height = sheet->shape().height;
  // When other frames are shown, the cells are planned in the layer's timing, and ShownCells drops
  // those outside the layer.
  std::vector<LabelledCell> cells = ShownCells(
      controls_, shown_frame_ ? layer_timing_ : facts_.timing, current_frame, width, height);
  if (shown_frame_) {
    // From here on c.frame counts the clip's frames, so the clock text below uses the clip's
    // timing and not the layer's.
    for (LabelledCell& c : cells) c.frame = shown_frame_(c.frame);
  }
  if (cells.empty()) return Status::Ok();
  int smallest = INT32_MAX;
  for (const LabelledCell& c : cells)
    smallest = std::min({smallest, c.rect.x1 - c.rect.x0, c.rect.y1 - c.rect.y0});
  // One cell that is too small drops the labels from all of them. That is no error, and the sheet
  // is still delivered.
  if (smallest < kSmallestLabelledCell) {
    // warned_ stays set after TakeWarning empties the text, so a run over many sheets warns once.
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
    Status status = DrawLabel(text, c.rect, sheet);
    if (!status.ok()) return status;
  }
  return Status::Ok();
}

Status SheetDecorator::DrawLabel(const std::string& text, const velm::CellRect& cell,
                                 headless::OwnedWorld* sheet) {
  const A_long cell_w = cell.x1 - cell.x0, cell_h = cell.y1 - cell.y0;
  const int wanted = LabelTextSize(settings_.label_size, cell_w, cell_h);
  // Taken from the wanted size and not the fitted one, so the margins stay equal across cells of
  // one size, however long their texts are.
  const int margin = std::max(2, wanted / 4);
  // Four margins are set aside, one outside and one inside the box on each side: a wanted size of
  // 30 gives a margin of 7 and leaves the text cell_w - 28.
  const int size = FittingSize(*font_, text, wanted, cell_w - 4 * margin);
  TextMask mask;
  Status status = font_->Render(text, size, &mask);
  if (!status.ok()) return status;
  // The box a margin in from the cell's edges, the text a margin inside it.
  const A_long box_w = mask.width + 2 * margin, box_h = mask.height + margin;
  const LabelPosition where = settings_.label_position;
  const bool left = where == LabelPosition::kBottomLeft || where == LabelPosition::kTopLeft;
  const bool top = where == LabelPosition::kTopLeft || where == LabelPosition::kTopRight;
  const bool centre = where == LabelPosition::kCentre;
  const A_long x0 = centre ? cell.x0 + (cell_w - box_w) / 2
                    : left ? cell.x0 + margin
                           : cell.x1 - margin - box_w;
  const A_long y0 = centre ? cell.y0 + (cell_h - box_h) / 2
                    : top  ? cell.y0 + margin
                           : cell.y1 - margin - box_h;
  const PaintRect box{x0, y0, x0 + box_w, y0 + box_h};
  // The box is cut to the cell so that it does not darken a neighbouring one.
  PaintOver(sheet,
            PaintRect{std::max<A_long>(box.x0, cell.x0), std::max<A_long>(box.y0, cell.y0),
                      std::min<A_long>(box.x1, cell.x1), std::min<A_long>(box.y1, cell.y1)},
            kLabelBox);
  // The box is only one margin taller than the text, so half a margin goes above it and the rest
  // below.
  PaintMask(sheet, mask, box.x0 + margin, box.y0 + margin / 2, kWhite);
  return Status::Ok();
}

Status SheetDecorator::AddHeader(std::unique_ptr<headless::OwnedWorld>* sheet) {
  const headless::WorldShape shape = (*sheet)->shape();
  const HeaderTemplate& header =
      settings_.header_template.lines.empty() ? DefaultHeader() : settings_.header_template;
  std::vector<std::string> lines = ExpandHeader(header, facts_);
  // A sheet 960 wide gives size 20, pad 10 and 940 pixels of room; one 1920 wide would give 40 and
  // is held to 28.
  const int wanted = std::clamp(static_cast<int>(shape.width / 48), 10, 28);
  const int pad = std::max(3, wanted / 2);
  const int room = static_cast<int>(shape.width) - 2 * pad;
  // Facts are set smaller to fit; a line naming the file keeps the size and loses its middle.
  int size = wanted;
  // The smallest fitting size among these lines becomes the size of the whole header. Lines naming
  // the file are left out, so that a long path does not shrink the rest.
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (!NamesTheFile(header.lines[i]))
      size = std::min(size, FittingSize(*font_, lines[i], wanted, room));
  }
  // Done only once the size is settled, since what has to be cut depends on it.
  for (std::string& line : lines) line = WithMiddleEllipsis(*font_, line, size, room);
  // The lines are drawn before the new sheet is made, because the strip's height is the sum of
  // theirs plus a pad above and below.
  std::vector<TextMask> masks(lines.size());
  A_long strip = 2 * pad;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    Status status = font_->Render(lines[i], size, &masks[i]);
    if (!status.ok()) return status;
    strip += masks[i].height;
  }
  headless::WorldShape taller = shape;
  taller.height = shape.height + strip;
  // The new sheet has its own plain row layout; CopyRows finds rows through At on both sides, so
  // the old layout need not match.
  taller.row_padding = 0;
  taller.bottom_up = false;
  auto out = std::make_unique<headless::OwnedWorld>(taller);
  const Colour fill = settings_.has_background ? settings_.background : kBlack;
  PaintOver(out.get(), PaintRect{0, 0, taller.width, strip}, fill);
  // White ink on a dark or mostly transparent fill, black on a bright one: pure red has a
  // luminance of 0.21 and gets white, yellow has 0.93 and gets black.
  const Colour ink = fill.alpha < 0.5f || Luminance(fill) < 0.5f ? kWhite : kBlack;
  A_long y = pad;
  for (const TextMask& mask : masks) {
    PaintMask(out.get(), mask, pad, y, ink);
    y += mask.height;
  }
  // Row y of the old sheet lands at strip + y. This must come before the old sheet is released by
  // the assignment that follows.
  CopyRows(**sheet, out.get(), strip);
  *sheet = std::move(out);
  return Status::Ok();
}

}  // namespace cli
