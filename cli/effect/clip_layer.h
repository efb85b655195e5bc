// The effect's input layer over a clip: the frame on screen at each host time, reduced when
// the render is at a lower resolution, from a small cache when it was asked for lately. Outside the
// clip the layer is transparent, as a layer is before its first frame and after its last. A frame
// that cannot be produced is shown transparent and recorded, so that the renderer can refuse to
// write the result.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "cli/base/status.h"
#include "cli/effect/frame_choice.h"
#include "cli/media_in/frame_source.h"
#include "cli/scheduling/frame_cache.h"
#include "cli/scheduling/memory_budget.h"
#include "cli/scheduling/planned_cache.h"
#include "headless/layer_source.h"

namespace cli {

class ClipLayer : public headless::LayerSource, public StandIns {
 public:
  // downsample 1 is full resolution, 2 half, and so on.
  ClipLayer(std::unique_ptr<FrameSource> source, std::size_t cache_frames, int downsample = 1,
            MemoryBudget* budget = nullptr);

  std::shared_ptr<const headless::OwnedWorld> FrameAt(A_long time) override;
  // Frames soon to be asked for: those the cache lacks are passed to the clip to start on, as
  // many as the cache can keep.
  void Prefetch(const std::vector<std::int64_t>& indices);
  // The frames a render will ask for, in order, repeats included: each is kept from its first
  // use to its last (within the budget) and passed to the clip to start on.
  void PlanUses(const std::vector<std::int64_t>& uses);

  // The layer's size at the render's resolution.
  A_long width() const;
  A_long height() const;
  int downsample() const { return downsample_; }
  FrameSource& source() { return *source_; }
  const FrameSource& source() const { return *source_; }
  const FrameCache& cache() const { return cache_; }
  // One message per frame that could not be produced, in the order they were met.
  const std::vector<std::string>& failures() const { return failures_; }
  // The first allocation failure met while producing frames ("out of memory: ..."), or empty.
  std::string out_of_memory() const;
  std::int64_t frames_fetched() const { return fetched_; }
  // Frames asked of the clip itself (those the cache did not have).
  std::int64_t frames_taken() const { return taken_; }
  // Planned frames let go before their last use, to stay within the memory budget.
  std::int64_t planned_evictions() const { return planned_.evictions(); }

  // A frame that cannot be produced is replaced by the nearest earlier good one (and listed in
  // replacements) instead of failing.
  bool skip_damaged = false;
  const std::vector<std::string>& replacements() const { return replacements_; }

  // Which frames the cells show instead of their planned ones (frame_choice.h). Set before the
  // first frame is planned or asked for.
  void set_choice(ChoiceRules rules) { rules_ = std::move(rules); }
  // StandIns, for the planned frames.
  std::int64_t ShownFor(std::int64_t index) const override;
  bool SubstitutionFor(std::int64_t index, Substitution* substitution) const override;

  // Called after every frame handed out (drives the progress display).
  std::function<void()> fetch_observer;
  // Runs once on the transparent frame shown outside the clip and for failed frames, as the
  // clip's own frames are prepared (their block means, say). Set before the first frame.
  std::function<void(headless::OwnedWorld&)> prepare_blank;

 private:
  // Called with the lock held; lets it go while the clip produces the frame.
  std::shared_ptr<const headless::OwnedWorld> Fetch(std::int64_t index,
                                                    std::unique_lock<std::mutex>& lock);
  // The frame from the clip itself, or its stand-in; *failure is set when neither came.
  std::shared_ptr<const headless::OwnedWorld> Produce(std::int64_t index, Status* failure,
                                                      std::string* replacement,
                                                      Substitution* substitution);
  // The frame the fast mode shows for planned frame index; noted with the lock held.
  std::int64_t InFastMode(std::int64_t index);
  std::shared_ptr<const headless::OwnedWorld> Blank();
  // A frame just produced: kept for its planned uses ahead, else in the small cache.
  void Keep(std::int64_t index, const std::shared_ptr<const headless::OwnedWorld>& world);
  void NoteOutOfMemory(Status status);

  std::unique_ptr<FrameSource> source_;
  FrameCache cache_;
  PlannedCache planned_;
  int downsample_;
  std::shared_ptr<const headless::OwnedWorld> blank_;
  std::vector<std::string> failures_;
  std::vector<std::string> replacements_;
  ChoiceRules rules_;
  std::map<std::int64_t, Substitution> substitutions_;  // by planned frame
  std::string out_of_memory_;
  bool out_of_memory_failed_ = false;
  std::set<std::int64_t> failed_;
  std::int64_t fetched_ = 0;
  std::int64_t taken_ = 0;
  mutable std::mutex mutex_;  // renders on several threads may ask at once
  // Frames being produced, lock let go: a render that asks for one of them waits for its result.
  struct InFlight {
    bool done = false;
    std::shared_ptr<const headless::OwnedWorld> world;
  };
  std::map<std::int64_t, std::shared_ptr<InFlight>> in_flight_;
  std::condition_variable produced_;
  std::mutex source_mutex_;  // over the clip's frames, unless it may be asked on several threads
};

}  // namespace cli
