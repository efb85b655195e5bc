/*
 * Gives each planned use a growing position and keeps, per frame, the queue of positions still
 * ahead; kept frames are also ordered by the front of their queue, so the one to evict is the last
 * entry. Plan comes first, then Use for each use in plan order, and Keep once a missed frame is
 * decoded. An ordered entry is found by its next use, so it has to be erased before that front
 * changes.
 */
#include "cli/scheduling/planned_cache.h"

#include <algorithm>
#include <limits>

namespace cli {

PlannedCache::~PlannedCache() {
  if (budget_ == nullptr) return;
  budget_->Release(kept_.size() * frame_bytes_);
  budget_->SetAside(0);
}

std::size_t PlannedCache::PeakFrames() const {
  // A frame is kept from its first use ahead to its last: the most of those spans that overlap.
  std::vector<std::pair<std::int64_t, int>> events;  // position, +1 kept from / -1 let go at
  for (const auto& [index, ahead] : uses_) {
    // A kept frame counts from -1, before any position. Uses 5, 7, 5, 7 with nothing kept span 0
    // to 2 and 1 to 3, so the peak is 2.
    const std::int64_t from = kept_.count(index) != 0 ? -1 : ahead.front();
    if (ahead.size() < 2 && from >= 0) continue;
    events.emplace_back(from, 1);
    events.emplace_back(ahead.back(), -1);
  }
  std::sort(events.begin(), events.end());
  std::size_t live = 0, peak = 0;
  for (const auto& [position, change] : events) {
    live = change > 0 ? live + 1 : live - 1;
    peak = std::max(peak, live);
  }
  return peak;
}

void PlannedCache::UpdateAside() {
  if (budget_ == nullptr || budget_->limit() == 0) return;
  // Kept frames already count as used, so only the growth still to come is set aside: a peak of 10
  // frames with 4 kept sets aside 6.
  const std::size_t peak = std::min(peak_frames_ * frame_bytes_, budget_->limit());
  const std::size_t kept = kept_.size() * frame_bytes_;
  budget_->SetAside(peak > kept ? peak - kept : 0);
}

void PlannedCache::Plan(const std::vector<std::int64_t>& uses) {
  for (std::int64_t index : uses) {
    auto& ahead = uses_[index];
    const bool kept = kept_.count(index) != 0;
    if (kept && !ahead.empty()) by_next_use_.erase({ahead.front(), index});
    ahead.push_back(planned_++);
    if (kept) by_next_use_.insert({ahead.front(), index});
  }
  peak_frames_ = PeakFrames();
  UpdateAside();
}

std::int64_t PlannedCache::NextUse(std::int64_t index) const {
  auto it = uses_.find(index);
  return it == uses_.end() || it->second.empty() ? std::numeric_limits<std::int64_t>::max()
                                                 : it->second.front();
}

bool PlannedCache::HasUseAhead(std::int64_t index) const {
  auto it = uses_.find(index);
  return it != uses_.end() && !it->second.empty();
}

void PlannedCache::Drop(std::int64_t index) {
  auto it = kept_.find(index);
  if (it == kept_.end()) return;
  // The key is rebuilt from the uses ahead, which stay planned: a dropped frame's next Use returns
  // null, and Keep may take it again.
  by_next_use_.erase({NextUse(index), index});
  kept_.erase(it);
  if (budget_ != nullptr) budget_->Release(frame_bytes_);
  UpdateAside();
}

std::shared_ptr<const headless::OwnedWorld> PlannedCache::Use(std::int64_t index) {
  std::shared_ptr<const headless::OwnedWorld> world;
  auto kept = kept_.find(index);
  if (kept != kept_.end()) world = kept->second;
  auto it = uses_.find(index);
  if (it == uses_.end() || it->second.empty()) {
    Drop(index);
    return world;
  }
  if (world != nullptr) by_next_use_.erase({it->second.front(), index});
  it->second.pop_front();
  if (it->second.empty()) {
    uses_.erase(it);
    if (world != nullptr) {
      // Not through Drop: the ordered entry is gone already, and with no uses left NextUse would
      // give another key.
      kept_.erase(index);
      if (budget_ != nullptr) budget_->Release(frame_bytes_);
      UpdateAside();
    }
  } else if (world != nullptr) {
    by_next_use_.insert({it->second.front(), index});
  }
  return world;
}

void PlannedCache::Keep(std::int64_t index, std::shared_ptr<const headless::OwnedWorld> world) {
  // Use has consumed the current position by now, so only later uses count. A frame already kept
  // is refused, or its bytes would be held twice.
  if (world == nullptr || !HasUseAhead(index) || kept_.count(index) != 0) return;
  kept_.emplace(index, std::move(world));
  by_next_use_.insert({NextUse(index), index});
  if (budget_ != nullptr) budget_->Hold(frame_bytes_);
  UpdateAside();
  Evict();
}

void PlannedCache::Evict() {
  if (budget_ == nullptr || budget_->limit() == 0) return;
  // used() includes other holders' bytes, so the cache can empty with the budget still exceeded.
  // The frame just kept may itself be the one to leave.
  while (!by_next_use_.empty() && budget_->used() > budget_->limit()) {
    const std::int64_t furthest = std::prev(by_next_use_.end())->second;
    Drop(furthest);
    ++evictions_;
  }
}

}  // namespace cli
