/*
 * Pairs a list in order of use with a map of iterators into it, which stay valid when splice
 * relinks a node.
 */
#include "cli/scheduling/frame_cache.h"

namespace cli {

std::shared_ptr<const headless::OwnedWorld> FrameCache::Find(std::int64_t index) {
  auto it = where_.find(index);
  if (it == where_.end()) {
    ++misses_;
    return nullptr;
  }
  ++hits_;
  entries_.splice(entries_.begin(), entries_, it->second);
  return it->second->second;
}

void FrameCache::Insert(std::int64_t index, std::shared_ptr<const headless::OwnedWorld> world) {
  // At capacity 0 the size check below would call back() on an empty list.
  if (capacity_ == 0) return;
  auto it = where_.find(index);
  if (it != where_.end()) {
    it->second->second = std::move(world);
    entries_.splice(entries_.begin(), entries_, it->second);
    return;
  }
  if (entries_.size() == capacity_) {
    // The map entry goes first, since its key is read from the node being dropped.
    where_.erase(entries_.back().first);
    entries_.pop_back();
  }
  entries_.emplace_front(index, std::move(world));
  where_[index] = entries_.begin();
}

}  // namespace cli
