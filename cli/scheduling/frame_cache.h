// The last few frames handed to the effect, so that a frame asked for again (Per 0, a sheet
// rendered at many times) is produced once. Least recently used frames leave first.
#pragma once

#include <cstddef>
#include <cstdint>
#include <list>
#include <memory>
#include <unordered_map>
#include <utility>

#include "headless/world.h"

namespace cli {

class FrameCache {
 public:
  explicit FrameCache(std::size_t capacity) : capacity_(capacity) {}

  // The cached frame, or null; a hit makes the frame the most recently used.
  std::shared_ptr<const headless::OwnedWorld> Find(std::int64_t index);
  void Insert(std::int64_t index, std::shared_ptr<const headless::OwnedWorld> world);
  // Whether index is cached, without counting a hit or touching its age.
  bool Contains(std::int64_t index) const { return where_.count(index) != 0; }

  std::size_t size() const { return entries_.size(); }
  std::size_t capacity() const { return capacity_; }
  std::int64_t hits() const { return hits_; }
  std::int64_t misses() const { return misses_; }

 private:
  using Entry = std::pair<std::int64_t, std::shared_ptr<const headless::OwnedWorld>>;
  std::size_t capacity_;
  std::list<Entry> entries_;  // most recently used first
  std::unordered_map<std::int64_t, std::list<Entry>::iterator> where_;
  std::int64_t hits_ = 0;
  std::int64_t misses_ = 0;
};

}  // namespace cli
