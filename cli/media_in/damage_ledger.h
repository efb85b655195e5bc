// Which frames of a file are damaged, keyframe group by keyframe group, as decided by decoding
// each damaged group once more on one thread. Frame threads spread a damaged picture's
// concealment and error flags differently on every run; one thread decides the same way every
// time. Shared by all the decoders of one file, so that each group is looked at once and every
// decoder gives the same answer.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <string>

namespace cli {

// One keyframe group: the frames decoded from its keyframe up to the next, by their slots.
struct GroupDamage {
  std::int64_t key_slot = 0;  // the group's keyframe
  std::int64_t end_slot = 0;  // the next keyframe, or the stream's end
  // Every frame decoded, damaged or not: the reason when it is, an empty text when it is clean.
  std::map<std::int64_t, std::string> frames;
  bool Covers(std::int64_t slot) const { return key_slot <= slot && slot < end_slot; }
};

enum class FrameVerdict { kUnknown, kClean, kDamaged };

class DamageLedger {
 public:
  // What the group that covers slot says of the frame in it; *reason for a damaged one.
  FrameVerdict Verdict(std::int64_t slot, std::string* reason = nullptr) const;
  // Whether a group covering slot has been looked at.
  bool Covers(std::int64_t slot) const;
  // The latest clean frame at or before slot within the group that covers slot, or the earliest
  // at or after it; -1 if none.
  std::int64_t LatestCleanIn(std::int64_t slot) const;
  std::int64_t EarliestCleanIn(std::int64_t slot) const;
  // The covering group's keyframe slot and the slot after it, -1 when no group covers slot.
  std::int64_t KeySlotOf(std::int64_t slot) const;
  std::int64_t EndSlotOf(std::int64_t slot) const;
  void Add(GroupDamage group);

 private:
  const GroupDamage* Find(std::int64_t slot) const;  // with mutex_ held
  mutable std::mutex mutex_;
  std::map<std::int64_t, GroupDamage> groups_;  // by key_slot
};

}  // namespace cli
