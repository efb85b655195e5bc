// Frames kept for the uses a render plan says are still to come: a frame stays while another
// use of it lies ahead and leaves at its last use. When the frames kept outgrow the memory
// budget, the one whose next use is furthest away leaves first (it is the one whose absence
// costs a decode latest). The most frames the plan keeps at once are set aside in the budget
// (up to its limit), so that frames decoded ahead leave room for them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <set>
#include <unordered_map>
#include <utility>
#include <vector>

#include "cli/scheduling/memory_budget.h"
#include "headless/world.h"

namespace cli {

class PlannedCache {
 public:
  // budget may be null (no limit); frame_bytes is what one kept frame holds of it.
  PlannedCache(MemoryBudget* budget, std::size_t frame_bytes)
      : budget_(budget), frame_bytes_(frame_bytes) {}
  ~PlannedCache();
  PlannedCache(const PlannedCache&) = delete;
  PlannedCache& operator=(const PlannedCache&) = delete;

  // Adds uses, in the order they will come, after those already planned.
  void Plan(const std::vector<std::int64_t>& uses);
  // One use of index: the kept frame, or null. A frame at its last use leaves the cache (and
  // is returned).
  std::shared_ptr<const headless::OwnedWorld> Use(std::int64_t index);
  // After a use that found nothing: keeps world if index has another use ahead.
  void Keep(std::int64_t index, std::shared_ptr<const headless::OwnedWorld> world);
  bool HasUseAhead(std::int64_t index) const;
  bool Contains(std::int64_t index) const { return kept_.count(index) != 0; }
  std::size_t size() const { return kept_.size(); }
  std::int64_t evictions() const { return evictions_; }
  // The most frames the uses planned keep at once.
  std::size_t peak_frames() const { return peak_frames_; }

 private:
  std::int64_t NextUse(std::int64_t index) const;
  void Drop(std::int64_t index);
  void Evict();
  std::size_t PeakFrames() const;
  void UpdateAside();

  MemoryBudget* budget_;
  std::size_t frame_bytes_;
  std::int64_t planned_ = 0;                                         // uses planned so far
  std::unordered_map<std::int64_t, std::deque<std::int64_t>> uses_;  // index -> positions ahead
  std::unordered_map<std::int64_t, std::shared_ptr<const headless::OwnedWorld>> kept_;
  std::set<std::pair<std::int64_t, std::int64_t>> by_next_use_;  // (next use, index) of kept frames
  std::int64_t evictions_ = 0;
  std::size_t peak_frames_ = 0;
};

}  // namespace cli
