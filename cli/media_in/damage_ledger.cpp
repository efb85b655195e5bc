/*
 * Answers questions about a slot in two steps: Find picks the keyframe group covering it from a
 * map ordered by key slot, then the method reads that group or its frame map. Each public method
 * takes the mutex once before calling Find, so none may call another, as std::mutex does not lock
 * twice on one thread.
 */
#include "cli/media_in/damage_ledger.h"

#include <utility>

namespace cli {

// The only candidate is the last group starting at or before slot. With groups 0 to 50 and 100 to
// 150, slot 70 picks the first, which ends before it, and gives null.
const GroupDamage* DamageLedger::Find(std::int64_t slot) const {
  auto it = groups_.upper_bound(slot);
  if (it == groups_.begin()) return nullptr;
  --it;
  return it->second.Covers(slot) ? &it->second : nullptr;
}

FrameVerdict DamageLedger::Verdict(std::int64_t slot, std::string* reason) const {
  std::lock_guard<std::mutex> lock(mutex_);
  const GroupDamage* group = Find(slot);
  if (group == nullptr) return FrameVerdict::kUnknown;
  const auto it = group->frames.find(slot);
  // A covered slot at which no frame was decoded is as unknown here as an uncovered one; Covers
  // tells the two apart.
  if (it == group->frames.end()) return FrameVerdict::kUnknown;
  if (it->second.empty()) return FrameVerdict::kClean;
  if (reason != nullptr) *reason = it->second;
  return FrameVerdict::kDamaged;
}

bool DamageLedger::Covers(std::int64_t slot) const {
  std::lock_guard<std::mutex> lock(mutex_);
  return Find(slot) != nullptr;
}

std::int64_t DamageLedger::LatestCleanIn(std::int64_t slot) const {
  std::lock_guard<std::mutex> lock(mutex_);
  const GroupDamage* group = Find(slot);
  if (group == nullptr) return -1;
  // Starts one past slot and steps back before reading, so the frame at slot itself is tried
  // first.
  for (auto it = group->frames.upper_bound(slot); it != group->frames.begin();) {
    --it;
    if (it->second.empty()) return it->first;
  }
  return -1;
}

std::int64_t DamageLedger::EarliestCleanIn(std::int64_t slot) const {
  std::lock_guard<std::mutex> lock(mutex_);
  const GroupDamage* group = Find(slot);
  if (group == nullptr) return -1;
  for (auto it = group->frames.lower_bound(slot); it != group->frames.end(); ++it) {
    if (it->second.empty()) return it->first;
  }
  return -1;
}

std::int64_t DamageLedger::EndSlotOf(std::int64_t slot) const {
  std::lock_guard<std::mutex> lock(mutex_);
  const GroupDamage* group = Find(slot);
  return group != nullptr ? group->end_slot : -1;
}

std::int64_t DamageLedger::KeySlotOf(std::int64_t slot) const {
  std::lock_guard<std::mutex> lock(mutex_);
  const GroupDamage* group = Find(slot);
  return group != nullptr ? group->key_slot : -1;
}

void DamageLedger::Add(GroupDamage group) {
  std::lock_guard<std::mutex> lock(mutex_);
  // Two decoders may look at the same group at once; both find the same, the first stays.
  groups_.emplace(group.key_slot, std::move(group));
}

}  // namespace cli
