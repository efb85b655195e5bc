#include "cli/effect/frame_choice.h"

#include <algorithm>

#include "cli/base/out_of_memory.h"
#include "cli/effect/frame_measures.h"

namespace cli {
namespace {

// The frame at index, or null when it cannot be produced (a damaged neighbour is passed over).
Status Neighbour(FrameSource& source, std::int64_t index,
                 std::shared_ptr<const headless::OwnedWorld>* frame) {
  frame->reset();
  if (index < 0 || index >= source.timing().frame_count) return Status::Ok();
  const Status status = source.Frame(index, frame);
  if (IsOutOfMemory(status)) return status;
  if (!status.ok()) frame->reset();
  return Status::Ok();
}

// The frame at `at` when it can be produced and is not blank, else null.
Status CleanFrame(FrameSource& source, const ChoiceRules& rules, std::int64_t at,
                  std::shared_ptr<const headless::OwnedWorld>* clean) {
  const Status status = Neighbour(source, at, clean);
  if (status.ok() && *clean != nullptr && IsBlank(**clean, rules.blank_level)) clean->reset();
  return status;
}

// Forward from index to its reach, then backward: the first frame that is not blank. Backward,
// the frames are looked at in their own order (the nearest clean one is the last met), so that
// the decoder goes forward once rather than seeking back for each.
Status NearestNotBlank(FrameSource& source, const ChoiceRules& rules, std::int64_t index,
                       std::shared_ptr<const headless::OwnedWorld>* frame, std::int64_t* found) {
  std::shared_ptr<const headless::OwnedWorld> clean;
  for (std::int64_t at = index + 1; at <= index + rules.reach; ++at) {
    Status status = CleanFrame(source, rules, at, &clean);
    if (!status.ok()) return status;
    if (clean == nullptr) continue;
    *frame = std::move(clean);
    *found = at;
    return Status::Ok();
  }
  if (!rules.look_back) return Status::Ok();
  for (std::int64_t at = std::max<std::int64_t>(0, index - rules.reach); at < index; ++at) {
    Status status = CleanFrame(source, rules, at, &clean);
    if (!status.ok()) return status;
    if (clean == nullptr) continue;
    *frame = std::move(clean);
    *found = at;
  }
  return Status::Ok();
}

struct Candidate {
  std::int64_t at = 0;
  std::shared_ptr<const headless::OwnedWorld> frame;
  double sharpness = 0;
};

// The frames of the blur window that can be produced (and, with --skip-blank, are not blank),
// produced in time order so that the decoder goes forward once.
Status WindowFrames(FrameSource& source, const ChoiceRules& rules, std::int64_t index,
                    std::vector<Candidate>* window) {
  std::vector<std::int64_t> order = BlurNeighbours(rules, index);
  std::sort(order.begin(), order.end());
  for (std::int64_t at : order) {
    Candidate c{at, nullptr, 0};
    Status status = rules.skip_blank ? CleanFrame(source, rules, at, &c.frame)
                                     : Neighbour(source, at, &c.frame);
    if (!status.ok()) return status;
    if (c.frame == nullptr) continue;
    c.sharpness = MeasuresOf(*c.frame).sharpness;
    window->push_back(std::move(c));
  }
  return Status::Ok();
}

// The sharpest frame within the blur window, when it is much sharper than the planned one. A
// planned frame sharp for its contrast is kept without decoding the window.
Status SharpestNear(FrameSource& source, const ChoiceRules& rules, std::int64_t index,
                    std::shared_ptr<const headless::OwnedWorld>* frame, std::int64_t* found) {
  const headless::OwnedWorld::Measures measures = MeasuresOf(**frame);
  if (SharpForItsContrast(measures)) return Status::Ok();
  std::vector<Candidate> window;
  Status status = WindowFrames(source, rules, index, &window);
  if (!status.ok()) return status;
  // Nearest first, the later before the earlier at the same distance: the first of the
  // sharpest wins.
  double best = measures.sharpness;
  for (std::int64_t at : BlurNeighbours(rules, index)) {
    const auto c =
        std::find_if(window.begin(), window.end(), [at](const Candidate& w) { return w.at == at; });
    if (c == window.end()) continue;
    if (c->sharpness <= best || c->sharpness < kBlurFactor * measures.sharpness) continue;
    best = c->sharpness;
    *frame = c->frame;
    *found = at;
  }
  return Status::Ok();
}

}  // namespace

const char* ReasonWord(ChoiceReason reason) {
  switch (reason) {
    case ChoiceReason::kBlank: return "blank";
    case ChoiceReason::kBlurry: return "blurred";
    case ChoiceReason::kKeyframe: return "keyframe";
  }
  return "";
}

std::int64_t NearestKeyframe(const std::vector<std::int64_t>& keyframes, std::int64_t index) {
  if (keyframes.empty()) return index;
  const auto after = std::lower_bound(keyframes.begin(), keyframes.end(), index);
  if (after == keyframes.begin()) return *after;
  if (after == keyframes.end()) return keyframes.back();
  const std::int64_t before = *(after - 1);
  return index - before <= *after - index ? before : *after;
}

std::vector<std::int64_t> BlurNeighbours(const ChoiceRules& rules, std::int64_t index) {
  std::vector<std::int64_t> around;
  if (!rules.skip_blurry) return around;
  const std::int64_t window = std::min(rules.reach, kBlurWindow);
  for (std::int64_t step = 1; step <= window; ++step) {
    around.push_back(index + step);
    if (rules.look_back) around.push_back(index - step);
  }
  return around;
}

bool IsBlank(const headless::OwnedWorld& frame, double level) {
  return MeasuresOf(frame).luma_spread < level;
}

bool SharpForItsContrast(const headless::OwnedWorld::Measures& measures) {
  const double variance = measures.luma_spread * measures.luma_spread;
  return variance > 0 && measures.sharpness >= kSharpLevel * variance;
}

Status ChooseFrame(FrameSource& source, const ChoiceRules& rules, std::int64_t index,
                   std::shared_ptr<const headless::OwnedWorld>* frame, std::int64_t* found,
                   ChoiceReason* reason) {
  *found = index;
  if (!rules.judges()) return Status::Ok();
  if (rules.skip_blank && IsBlank(**frame, rules.blank_level)) {
    *reason = ChoiceReason::kBlank;
    return NearestNotBlank(source, rules, index, frame, found);
  }
  if (rules.skip_blurry) {
    *reason = ChoiceReason::kBlurry;
    return SharpestNear(source, rules, index, frame, found);
  }
  return Status::Ok();
}

}  // namespace cli
