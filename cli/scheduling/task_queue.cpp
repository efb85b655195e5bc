/*
 * Groups the frames of a plan into decoding tasks and hands them out by earliest need, a need
 * being a frame's first position in the plan. Next moves a task out of the queue, Begin marks a
 * frame as started, and GiveWay returns part of a running task through PutBack when another frame
 * is more urgent. Tasks stay sorted by first need and each task's targets by index, which the
 * binary searches rely on. No method here takes a lock.
 */
#include "cli/scheduling/task_queue.h"

#include <algorithm>
#include <iterator>
#include <utility>

namespace cli {

void TaskQueue::Plan(const std::vector<std::int64_t>& indices, const KeyframeOf& keyframe_of) {
  Clear();
  // Each frame once, at its first need.
  std::vector<std::pair<std::int64_t, std::int64_t>> frames;  // index, need
  for (std::size_t i = 0; i < indices.size(); ++i) {
    const std::int64_t need = static_cast<std::int64_t>(i);
    // A repeat fails to insert, so the first position stands: 9, 4, 9 gives 9 need 0 and 4 need 1.
    if (!needs_.emplace(indices[i], need).second) continue;
    unstarted_[need] = indices[i];
    frames.emplace_back(indices[i], need);
  }
  std::sort(frames.begin(), frames.end());

  // One task per keyframe group.
  std::int64_t group_key = -1, previous = -1;
  bool known = false;
  for (const auto& [index, need] : frames) {
    const std::int64_t key = keyframe_of ? keyframe_of(index) : -1;
    // Frames with a known keyframe join only by an equal key; those without one join by nearness
    // to the previous frame, and the two kinds never mix.
    const bool same = tasks_.empty() ? false
                      : key >= 0     ? known && key == group_key
                                     : !known && index - previous <= kNearFrames;
    // Frames 30, 12, 14 with keyframes 0 and 24 make {12, 14} from 0 with need 1 and {30} from 24
    // with need 0; the final sort puts {30} first.
    if (!same) {
      group_key = key >= 0 ? key : index;
      known = key >= 0;
      tasks_.push_back(Task{{}, need, std::min(group_key, index), 1});
    }
    tasks_.back().targets.push_back(index);
    tasks_.back().first_need = std::min(tasks_.back().first_need, need);
    previous = index;
  }
  std::stable_sort(tasks_.begin(), tasks_.end(),
                   [](const Task& a, const Task& b) { return a.first_need < b.first_need; });
}

void TaskQueue::Clear() noexcept {
  tasks_.clear();
  needs_.clear();
  unstarted_.clear();
}

std::vector<std::int64_t> TaskQueue::ChainLengths() const {
  std::vector<std::int64_t> chains;
  // Counts the pictures from the start on, not the targets alone: {12, 14} from 0 is a chain of
  // 15.
  for (const Task& t : tasks_) chains.push_back(t.targets.back() - t.start + 1);
  return chains;
}

// Threads are matched to tasks by place, so call it before Next or PutBack changes the order
// ChainLengths reported.
void TaskQueue::SetThreads(const std::vector<int>& threads) {
  for (std::size_t i = 0; i < tasks_.size() && i < threads.size(); ++i)
    tasks_[i].threads = threads[i];
}

std::int64_t TaskQueue::NeededNext(std::int64_t waited_for) const {
  if (waited_for >= 0) {
    auto it = needs_.find(waited_for);
    if (it != needs_.end() && unstarted_.count(it->second) != 0) return waited_for;
  }
  return unstarted_.empty() ? -1 : unstarted_.begin()->second;
}

std::int64_t TaskQueue::UnstartedNeed(std::int64_t index) const {
  auto it = needs_.find(index);
  return it != needs_.end() && unstarted_.count(it->second) != 0 ? it->second : -1;
}

void TaskQueue::Begin(std::int64_t index) {
  auto it = needs_.find(index);
  // The entry in needs_ stays, since PutBack still looks up needs of a task's targets.
  if (it != needs_.end()) unstarted_.erase(it->second);
}

bool TaskQueue::Waiting(std::int64_t index) const {
  return std::any_of(tasks_.begin(), tasks_.end(), [index](const Task& t) {
    return std::binary_search(t.targets.begin(), t.targets.end(), index);
  });
}

bool TaskQueue::Next(std::int64_t waited_for, Task* task) {
  if (tasks_.empty()) return false;
  auto it = tasks_.begin();
  const std::int64_t next = NeededNext(waited_for);
  if (next >= 0) {
    auto holder = std::find_if(tasks_.begin(), tasks_.end(), [next](const Task& t) {
      return std::binary_search(t.targets.begin(), t.targets.end(), next);
    });
    // The needed frame may belong to a task already handed out; the task with the earliest need is
    // then taken.
    if (holder != tasks_.end()) it = holder;
  }
  *task = std::move(*it);
  tasks_.erase(it);
  return true;
}

void TaskQueue::PutBack(Task* task, std::size_t from, std::size_t to) {
  if (from >= to || to > task->targets.size()) return;
  const auto first = task->targets.begin() + static_cast<std::ptrdiff_t>(from);
  const auto last = task->targets.begin() + static_cast<std::ptrdiff_t>(to);
  Task rest{std::vector<std::int64_t>(first, last), 0, task->start, task->threads};
  // at() throws for a frame outside the current plan, so a task from before a Clear or a new Plan
  // must not be put back.
  rest.first_need = needs_.at(rest.targets.front());
  for (std::int64_t t : rest.targets) rest.first_need = std::min(rest.first_need, needs_.at(t));
  auto at = std::find_if(tasks_.begin(), tasks_.end(),
                         [&rest](const Task& t) { return t.first_need > rest.first_need; });
  // Inserting before the first later need keeps the queue sorted. The part put back keeps its
  // start, as another decoder must begin there again.
  tasks_.insert(at, std::move(rest));
  task->targets.erase(first, last);
}

TaskQueue::Turn TaskQueue::GiveWay(Task* task, std::size_t at, std::int64_t next) {
  if (next < 0 || at >= task->targets.size() || task->targets[at] == next) return Turn::kWait;
  const auto from = task->targets.begin() + static_cast<std::ptrdiff_t>(at);
  const auto ahead = std::find(from, task->targets.end(), next);
  if (ahead != task->targets.end()) {
    // With targets 10, 12, 14, 16, at 1 and next 16, frames 12 and 14 go back to the queue and at
    // then points to 16.
    PutBack(task, at, static_cast<std::size_t>(std::distance(task->targets.begin(), ahead)));
    return Turn::kJumpedAhead;
  }
  // The frame waits in another queued task: giving back all remaining targets frees the worker to
  // fetch that task with Next.
  if (Waiting(next)) {
    PutBack(task, at, task->targets.size());
    return Turn::kLeave;
  }
  return Turn::kWait;
}

}  // namespace cli
