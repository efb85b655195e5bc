#include "cli/effect/clip_layer.h"

#include <utility>

#include "cli/base/out_of_memory.h"
#include "cli/effect/downsample.h"

namespace cli {

ClipLayer::ClipLayer(std::unique_ptr<FrameSource> source, std::size_t cache_frames, int downsample,
                     MemoryBudget* budget)
    : source_(std::move(source)),
      cache_(cache_frames),
      planned_(budget, static_cast<std::size_t>(
                           ReducedSide(source_->width(), downsample < 1 ? 1 : downsample)) *
                           static_cast<std::size_t>(
                               ReducedSide(source_->height(), downsample < 1 ? 1 : downsample)) *
                           headless::BytesPerPixel(source_->depth())),
      downsample_(downsample < 1 ? 1 : downsample) {}

A_long ClipLayer::width() const { return ReducedSide(source_->width(), downsample_); }
A_long ClipLayer::height() const { return ReducedSide(source_->height(), downsample_); }

std::shared_ptr<const headless::OwnedWorld> ClipLayer::FrameAt(A_long time) {
  std::unique_lock<std::mutex> lock(mutex_);
  ++fetched_;
  // Called by the host from inside the plug-in: nothing may be thrown back through it.
  std::shared_ptr<const headless::OwnedWorld> world;
  const std::int64_t index = InFastMode(FrameIndexAt(source_->timing(), time));
  try {
    world = Fetch(index, lock);
    if (fetch_observer) fetch_observer();
  } catch (const std::bad_alloc&) {
    if (!lock.owns_lock()) lock.lock();
    NoteOutOfMemory(OutOfMemory("frame " + std::to_string(index) + " of the clip as " +
                                    WorldText(width(), height(), source_->depth()),
                                WorldBytes(width(), height(), source_->depth())));
  }
  return world;
}

std::int64_t ClipLayer::InFastMode(std::int64_t index) {
  if (rules_.keyframes.empty() || index < 0 || index >= source_->timing().frame_count) return index;
  const std::int64_t keyframe = NearestKeyframe(rules_.keyframes, index);
  if (keyframe != index)
    substitutions_.emplace(index, Substitution{index, keyframe, ChoiceReason::kKeyframe});
  return keyframe;
}

std::int64_t ClipLayer::ShownFor(std::int64_t index) const {
  std::lock_guard<std::mutex> lock(mutex_);
  const auto it = substitutions_.find(index);
  if (it == substitutions_.end()) return index;
  // A keyframe shown for its planned frame may itself have been judged.
  if (it->second.reason == ChoiceReason::kKeyframe) {
    const auto again = substitutions_.find(it->second.shown);
    if (again != substitutions_.end() && again->second.reason != ChoiceReason::kKeyframe)
      return again->second.shown;
  }
  return it->second.shown;
}

bool ClipLayer::SubstitutionFor(std::int64_t index, Substitution* substitution) const {
  std::lock_guard<std::mutex> lock(mutex_);
  const auto it = substitutions_.find(index);
  if (it == substitutions_.end()) return false;
  *substitution = it->second;
  return true;
}

void ClipLayer::NoteOutOfMemory(Status status) {
  try {
    if (out_of_memory_.empty()) out_of_memory_ = status.message();
  } catch (const std::bad_alloc&) {
    out_of_memory_failed_ = true;
  }
}

std::string ClipLayer::out_of_memory() const {
  if (!out_of_memory_.empty()) return out_of_memory_;
  return out_of_memory_failed_ ? "out of memory: the clip's frames" : "";
}

void ClipLayer::Prefetch(const std::vector<std::int64_t>& indices) {
  std::unique_lock<std::mutex> lock(mutex_);
  // The clip starts on new frames only while no frame is being produced.
  produced_.wait(lock, [this] { return in_flight_.empty(); });
  std::vector<std::int64_t> wanted;
  for (std::int64_t planned : indices) {
    if (wanted.size() == cache_.capacity()) break;
    const std::int64_t index = rules_.keyframes.empty() ? planned : InFastMode(planned);
    if (index < 0 || index >= source_->timing().frame_count || failed_.count(index) != 0) continue;
    if (cache_.Contains(index)) continue;
    wanted.push_back(index);
  }
  source_->Prefetch(wanted);
}

void ClipLayer::PlanUses(const std::vector<std::int64_t>& uses) {
  std::unique_lock<std::mutex> lock(mutex_);
  produced_.wait(lock, [this] { return in_flight_.empty(); });
  std::vector<std::int64_t> inside;
  for (std::int64_t planned : uses) {
    const std::int64_t index = rules_.keyframes.empty() ? planned : InFastMode(planned);
    if (index >= 0 && index < source_->timing().frame_count && failed_.count(index) == 0)
      inside.push_back(index);
  }
  planned_.Plan(inside);
  std::vector<std::int64_t> wanted;
  std::set<std::int64_t> seen;
  for (std::int64_t index : inside) {
    if (planned_.Contains(index) || cache_.Contains(index) || !seen.insert(index).second) continue;
    // The frames a blurred frame is compared with are decoded only when it is found soft.
    wanted.push_back(index);
  }
  source_->Prefetch(wanted);
}

std::shared_ptr<const headless::OwnedWorld> ClipLayer::Fetch(std::int64_t index,
                                                             std::unique_lock<std::mutex>& lock) {
  if (index < 0 || index >= source_->timing().frame_count) return Blank();
  if (auto kept = planned_.Use(index)) {
    // At its last planned use the frame moves to the small cache, for a repeated ask.
    if (!planned_.Contains(index)) cache_.Insert(index, kept);
    return kept;
  }
  if (auto cached = cache_.Find(index)) return cached;
  if (failed_.count(index) != 0) return Blank();
  const auto flying = in_flight_.find(index);
  if (flying != in_flight_.end()) {
    // Another render is producing it: its result is this one's too.
    const std::shared_ptr<InFlight> other = flying->second;
    produced_.wait(lock, [&other] { return other->done; });
    return other->world;
  }
  const auto mine = std::make_shared<InFlight>();
  in_flight_.emplace(index, mine);
  ++taken_;
  // Whatever way this ends, renders waiting for the frame learn of it.
  struct Landing {
    ClipLayer* layer;
    std::unique_lock<std::mutex>& lock;
    std::int64_t index;
    InFlight& flight;
    ~Landing() {
      if (!lock.owns_lock()) lock.lock();
      flight.done = true;
      layer->in_flight_.erase(index);
      layer->produced_.notify_all();
    }
  } landing{this, lock, index, *mine};

  lock.unlock();
  Status failure = Status::Ok();
  std::string replacement;
  Substitution substitution{index, index, ChoiceReason::kBlank};
  std::shared_ptr<const headless::OwnedWorld> world =
      Produce(index, &failure, &replacement, &substitution);
  lock.lock();
  if (IsOutOfMemory(failure)) {
    NoteOutOfMemory(failure);
    return nullptr;
  }
  if (!failure.ok()) {
    failed_.insert(index);
    failures_.push_back(failure.message());
    mine->world = Blank();
    return mine->world;
  }
  if (!replacement.empty()) replacements_.push_back(std::move(replacement));
  if (substitution.shown != index) substitutions_.emplace(index, substitution);
  Keep(index, world);
  mine->world = world;
  return world;
}

std::shared_ptr<const headless::OwnedWorld> ClipLayer::Produce(std::int64_t index, Status* failure,
                                                               std::string* replacement,
                                                               Substitution* substitution) {
  std::unique_lock<std::mutex> serial(source_mutex_, std::defer_lock);
  if (!source_->concurrent()) serial.lock();
  std::shared_ptr<const headless::OwnedWorld> world;
  const Status status = source_->Frame(index, &world);
  if (IsOutOfMemory(status)) {
    *failure = status;
    return nullptr;
  }
  if (!status.ok() && skip_damaged) {
    std::int64_t found = -1;
    const Status replaced = source_->GoodFrameBefore(index, &world, &found);
    if (IsOutOfMemory(replaced)) {
      *failure = replaced;
      return nullptr;
    }
    if (replaced.ok() && world != nullptr) {
      *replacement = status.message() + "; frame " + std::to_string(found) + " shown instead";
      return downsample_ > 1 ? Reduce(*world, downsample_) : world;
    }
  }
  if (!status.ok() || world == nullptr) {
    *failure =
        status.ok() ? Status::Error("frame " + std::to_string(index) + " came out empty") : status;
    return nullptr;
  }
  const Status chosen =
      ChooseFrame(*source_, rules_, index, &world, &substitution->shown, &substitution->reason);
  if (!chosen.ok()) {
    *failure = chosen;
    return nullptr;
  }
  return downsample_ > 1 ? Reduce(*world, downsample_) : world;
}

void ClipLayer::Keep(std::int64_t index, const std::shared_ptr<const headless::OwnedWorld>& world) {
  if (planned_.HasUseAhead(index)) {
    planned_.Keep(index, world);
  } else {
    cache_.Insert(index, world);
  }
}

std::shared_ptr<const headless::OwnedWorld> ClipLayer::Blank() {
  if (blank_ == nullptr) {
    auto blank = std::make_shared<headless::OwnedWorld>(
        headless::WorldShape{width(), height(), source_->depth()});
    if (prepare_blank) prepare_blank(*blank);
    blank_ = std::move(blank);
  }
  return blank_;
}

}  // namespace cli
