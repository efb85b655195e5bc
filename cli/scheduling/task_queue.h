// The decoding tasks of one request to the prefetcher, and which goes next.
//
// The frames asked for are grouped by the keyframe they are decoded from (by nearness when the
// keyframe is not known); each group is one task, decoded forward by one decoder. Tasks are
// handed out in the order their frames are needed, except that the task holding the frame
// needed next goes first. A worker kept from its next frame (by the memory budget) gives way to
// the frame needed next: it jumps ahead to it within its task, or puts the rest of its task back
// for a worker of its own.
//
// Not thread-safe: the owner guards it with the lock that also guards what its answers depend on
// (the frame waited on, the budget's verdict).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <vector>

namespace cli {

class TaskQueue {
 public:
  // The slot of the keyframe a frame is decoded from, or -1 when unknown.
  using KeyframeOf = std::function<std::int64_t(std::int64_t)>;
  // Without a known keyframe, frames this close to the one before are taken to share its keyframe.
  static constexpr std::int64_t kNearFrames = 32;

  struct Task {
    std::vector<std::int64_t> targets;  // ascending
    std::int64_t first_need = 0;        // the earliest need of any of them
    std::int64_t start = 0;             // the keyframe's slot, or the first target's
    int threads = 1;                    // of its decoder
  };

  // What a worker kept from its next frame does (GiveWay).
  enum class Turn {
    kWait,         // nothing changed: it waits for the budget
    kJumpedAhead,  // its task now goes on with the frame needed next
    kLeave,        // the rest of its task is back in the queue
  };

  // Replaces the plan with indices, in the order they will be needed (a frame's need is its first
  // position; repeats are ignored). keyframe_of may be empty.
  void Plan(const std::vector<std::int64_t>& indices, const KeyframeOf& keyframe_of);
  void Clear() noexcept;

  // The tasks not handed out, by first need.
  const std::vector<Task>& waiting() const { return tasks_; }
  bool empty() const { return tasks_.empty(); }
  // Frames from each waiting task's start to its last target, in the order of waiting().
  std::vector<std::int64_t> ChainLengths() const;
  // The decoder threads of each waiting task, in the order of waiting().
  void SetThreads(const std::vector<int>& threads);

  // The frame needed next: waited_for when it is planned and not begun, otherwise the planned
  // frame of earliest need not begun; -1 when every frame has begun.
  std::int64_t NeededNext(std::int64_t waited_for) const;
  // The need of a planned frame not begun; -1 for any other.
  std::int64_t UnstartedNeed(std::int64_t index) const;
  // Marks a planned frame as begun (being decoded, or failed).
  void Begin(std::int64_t index);

  // Hands out the task holding NeededNext(waited_for), or else the first; false when none waits.
  bool Next(std::int64_t waited_for, Task* task);
  // Moves the targets [from, to) of task (one handed out) back into the queue as one task with
  // the same start and threads, after the waiting tasks needed no later than it.
  void PutBack(Task* task, std::size_t from, std::size_t to);
  // For a worker whose next frame is task->targets[at] while next is needed first: when next
  // lies further on in the task, the targets between go back (decoding passes over them on the
  // way) and the task goes on from next; when next is in a waiting task, the rest of this one
  // goes back; otherwise nothing changes.
  Turn GiveWay(Task* task, std::size_t at, std::int64_t next);

 private:
  bool Waiting(std::int64_t index) const;

  std::vector<Task> tasks_;                         // by first need
  std::map<std::int64_t, std::int64_t> needs_;      // index -> need, of every planned frame
  std::map<std::int64_t, std::int64_t> unstarted_;  // need -> index, of frames not begun
};

}  // namespace cli
