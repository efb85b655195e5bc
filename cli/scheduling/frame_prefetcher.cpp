#include "cli/scheduling/frame_prefetcher.h"

#include <algorithm>
#include <chrono>
#include <system_error>
#include <utility>

#include "cli/base/out_of_memory.h"
#include "cli/scheduling/frame_threads.h"

namespace cli {
namespace {

// Without a container index, frames this close are taken to share a keyframe.
constexpr std::int64_t kNearFrames = 32;
// Frames the layer's cache lets go do not signal the workers: a waiting worker looks again
// this often.
constexpr auto kBudgetPoll = std::chrono::milliseconds(5);

}  // namespace

FramePrefetcher::FramePrefetcher(std::string path, DecoderOptions options, PictureLayout layout,
                                 headless::Depth depth, int workers)
    : FramePrefetcher(std::move(path), options, layout, depth,
                      PrefetchSetup{workers, {}, nullptr, 0, {}}) {}

FramePrefetcher::FramePrefetcher(std::string path, DecoderOptions options, PictureLayout layout,
                                 headless::Depth depth, PrefetchSetup setup)
    : path_(std::move(path)),
      options_(options),
      layout_(layout),
      depth_(depth),
      setup_(std::move(setup)),
      workers_(static_cast<std::size_t>(std::max(setup_.cores, 1))) {}

FramePrefetcher::~FramePrefetcher() {
  Stop();
  std::lock_guard<std::mutex> lock(mutex_);
  if (setup_.budget != nullptr) setup_.budget->Release(held_bytes_);
}

void FramePrefetcher::Stop() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  changed_.notify_all();
  for (Worker& w : workers_) {
    if (w.thread.joinable()) w.thread.join();
  }
  for (std::thread& t : converter_threads_) {
    if (t.joinable()) t.join();
  }
  converter_threads_.clear();
  std::lock_guard<std::mutex> lock(mutex_);
  to_convert_.clear();
  stopping_ = false;
}

std::int64_t FramePrefetcher::frames_decoded() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return decoded_;
}

std::int64_t FramePrefetcher::chain_frames() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return chain_;
}

void FramePrefetcher::Request(std::vector<std::int64_t> indices) {
  Stop();
  std::lock_guard<std::mutex> lock(mutex_);
  if (setup_.budget != nullptr) setup_.budget->Release(held_bytes_);
  held_bytes_ = 0;
  results_.clear();
  pending_.clear();
  unstarted_.clear();
  waiting_for_ = -1;

  // Each frame once, at its first need.
  std::vector<std::pair<std::int64_t, std::int64_t>> frames;  // index, need
  for (std::size_t i = 0; i < indices.size(); ++i) {
    const auto inserted = results_.emplace(indices[i], Result{});
    if (!inserted.second) continue;
    inserted.first->second.need = static_cast<std::int64_t>(i);
    unstarted_[static_cast<std::int64_t>(i)] = indices[i];
    frames.emplace_back(indices[i], static_cast<std::int64_t>(i));
  }
  std::sort(frames.begin(), frames.end());

  // One task per keyframe group.
  std::int64_t group_key = -1, previous = -1;
  bool known = false;
  for (const auto& [index, need] : frames) {
    const std::int64_t key = setup_.keyframe_of ? setup_.keyframe_of(index) : -1;
    const bool same = pending_.empty() ? false
                      : key >= 0       ? known && key == group_key
                                       : !known && index - previous <= kNearFrames;
    if (!same) {
      group_key = key >= 0 ? key : index;
      known = key >= 0;
      pending_.push_back(Task{{}, need, std::min(group_key, index), 1});
    }
    pending_.back().targets.push_back(index);
    pending_.back().first_need = std::min(pending_.back().first_need, need);
    previous = index;
  }
  std::stable_sort(pending_.begin(), pending_.end(),
                   [](const Task& a, const Task& b) { return a.first_need < b.first_need; });

  const std::size_t tasks = pending_.size();
  const std::size_t running = std::min(workers_.size(), tasks);
  // One thread per decoder, and frame threads for the chains that would end last
  // (frame_threads.h).
  std::int64_t total = 0;
  std::vector<std::int64_t> chains;
  for (const Task& t : pending_) {
    chains.push_back(t.targets.back() - t.start + 1);
    total += chains.back();
  }
  chain_ += total;
  const std::vector<int> threads = FrameThreadsFor(
      chains, static_cast<std::int64_t>(workers_.size()), MostThreads(chains.size()));
  for (std::size_t i = 0; i < pending_.size(); ++i) pending_[i].threads = threads[i];
  std::size_t started = 0;
  for (std::size_t w = 0; w < running; ++w) {
    try {
      workers_[w].thread = std::thread(&FramePrefetcher::Run, this, std::ref(workers_[w]));
      ++started;
    } catch (const std::system_error&) {
      break;
    }
  }
  decoders_running_ = started;
  // Spare cores convert; only worth it for long tasks, where a decoder hands out many pictures.
  const std::size_t spare =
      started < workers_.size() && frames.size() > 2 * started ? workers_.size() - started : 0;
  converters_.resize(std::max(converters_.size(), spare));
  for (std::size_t c = 0; c < spare && started > 0; ++c) {
    try {
      converter_threads_.emplace_back(&FramePrefetcher::RunConverter, this, c);
    } catch (const std::system_error&) {
      break;
    }
  }
  if (started == 0) {
    // No worker could start: the frames are left to the caller.
    results_.clear();
    pending_.clear();
    unstarted_.clear();
  }
}

std::int64_t FramePrefetcher::MostThreads(std::size_t tasks) const {
  // Twice the cores at most: beyond that, threads waiting their turn on a core hold up the
  // pictures that wait on them.
  std::int64_t most = 2 * static_cast<std::int64_t>(workers_.size());
  // A frame thread holds about a frame's bytes of pictures of its own: the threads beyond one
  // per task take no more than half of what the budget has left.
  if (setup_.budget != nullptr && setup_.budget->limit() != 0 && setup_.frame_bytes != 0) {
    const std::size_t limit = setup_.budget->limit(), used = setup_.budget->used();
    const std::size_t room = limit > used ? (limit - used) / 2 : 0;
    most = std::min(most, static_cast<std::int64_t>(tasks + room / setup_.frame_bytes));
  }
  return std::max(most, static_cast<std::int64_t>(tasks));
}

std::int64_t FramePrefetcher::Priority() const {
  if (waiting_for_ >= 0) {
    auto it = results_.find(waiting_for_);
    if (it != results_.end() && !it->second.started) return waiting_for_;
  }
  return unstarted_.empty() ? -1 : unstarted_.begin()->second;
}

bool FramePrefetcher::MayStart(std::int64_t index) const {
  // The frame needed next always goes ahead, so that the taker never waits on the budget.
  if (index == Priority()) return true;
  return setup_.budget == nullptr || setup_.budget->Fits(setup_.frame_bytes);
}

bool FramePrefetcher::PendingHolds(std::int64_t index) const {
  return std::any_of(pending_.begin(), pending_.end(), [index](const Task& t) {
    return std::binary_search(t.targets.begin(), t.targets.end(), index);
  });
}

bool FramePrefetcher::NextTask(Task* task) {
  if (pending_.empty()) return false;
  auto it = pending_.begin();
  const std::int64_t priority = Priority();
  if (priority >= 0) {
    auto holder = std::find_if(pending_.begin(), pending_.end(), [priority](const Task& t) {
      return std::binary_search(t.targets.begin(), t.targets.end(), priority);
    });
    if (holder != pending_.end()) it = holder;
  }
  *task = std::move(*it);
  pending_.erase(it);
  return true;
}

void FramePrefetcher::Run(Worker& worker) {
  std::unique_lock<std::mutex> lock(mutex_);
  struct Leaving {  // the converters stop once the last decoder is done and the queue is empty
    FramePrefetcher* self;
    std::unique_lock<std::mutex>* lock;
    ~Leaving() {
      if (!lock->owns_lock()) lock->lock();
      --self->decoders_running_;
      self->changed_.notify_all();
    }
  } leaving{this, &lock};
  try {
    for (;;) {
      Task task;
      if (stopping_ || !NextTask(&task)) {
        // What the decoder and converter hold goes now, beside the other workers, not at the end.
        lock.unlock();
        worker.decoder.reset();
        worker.converter.reset();
        lock.lock();
        return;
      }
      Status opened = Status::Ok();
      if (worker.decoder == nullptr || worker.threads != task.threads) {
        DecoderOptions options = options_;
        options.threads = task.threads;
        worker.threads = task.threads;
        lock.unlock();
        worker.decoder.reset();
        opened = VideoDecoder::Open(path_, options, &worker.decoder);
        if (opened.ok() && worker.converter == nullptr) {
          worker.converter = std::make_unique<FrameConverter>(layout_, depth_);
        }
        lock.lock();
      }
      if (!opened.ok()) {
        worker.decoder.reset();
        for (std::int64_t index : task.targets) {
          Result& r = results_[index];
          unstarted_.erase(r.need);
          r.started = r.ready = true;
          r.status = opened;
        }
        changed_.notify_all();
        continue;
      }
      DecodeTask(worker, std::move(task), lock);
    }
  } catch (...) {
    // Out of memory in the bookkeeping: every frame not yet decoded fails, and the workers stop.
    if (!lock.owns_lock()) lock.lock();
    worker.decoder.reset();
    stopping_ = true;
    for (auto& [index, r] : results_) {
      if (r.ready) continue;
      r.started = r.ready = true;
      try {
        r.status = OutOfMemory("decoding frame " + std::to_string(index) + " of " + path_);
      } catch (...) {
        r.status = Status::Error("out of memory");
      }
    }
    unstarted_.clear();
    pending_.clear();
    changed_.notify_all();
  }
}

void FramePrefetcher::DecodeTask(Worker& worker, Task task, std::unique_lock<std::mutex>& lock) {
  for (std::size_t i = 0; i < task.targets.size(); ++i) {
    std::int64_t index = task.targets[i];
    for (;;) {
      if (stopping_) return;
      if (MayStart(index)) break;
      const std::int64_t priority = Priority();
      const auto ahead = std::find(task.targets.begin() + static_cast<std::ptrdiff_t>(i),
                                   task.targets.end(), priority);
      if (priority >= 0 && ahead != task.targets.end() &&
          ahead != task.targets.begin() + static_cast<std::ptrdiff_t>(i)) {
        // The frame needed next lies further on in this task: go on to it, and leave the frames
        // before it for a later task (decoding passes over them on the way).
        Task skipped{
            std::vector<std::int64_t>(task.targets.begin() + static_cast<std::ptrdiff_t>(i), ahead),
            0, task.start, task.threads};
        skipped.first_need = results_[skipped.targets.front()].need;
        for (std::int64_t t : skipped.targets)
          skipped.first_need = std::min(skipped.first_need, results_[t].need);
        auto at = std::find_if(pending_.begin(), pending_.end(), [&skipped](const Task& t) {
          return t.first_need > skipped.first_need;
        });
        pending_.insert(at, std::move(skipped));
        task.targets.erase(task.targets.begin() + static_cast<std::ptrdiff_t>(i), ahead);
        index = task.targets[i];
        continue;
      }
      if (priority >= 0 && priority != index && PendingHolds(priority)) {
        // The frame needed next is in a task nobody has begun: put the rest of this one back.
        Task rest{std::vector<std::int64_t>(task.targets.begin() + static_cast<std::ptrdiff_t>(i),
                                            task.targets.end()),
                  0, task.start, task.threads};
        rest.first_need = results_[rest.targets.front()].need;
        for (std::int64_t t : rest.targets)
          rest.first_need = std::min(rest.first_need, results_[t].need);
        auto at = std::find_if(pending_.begin(), pending_.end(),
                               [&rest](const Task& t) { return t.first_need > rest.first_need; });
        pending_.insert(at, std::move(rest));
        return;
      }
      changed_.wait_for(lock, kBudgetPoll);
    }
    Result* result = &results_[index];
    result->started = true;
    unstarted_.erase(result->need);
    result->holds = true;
    held_bytes_ += setup_.frame_bytes;
    if (setup_.budget != nullptr) setup_.budget->Hold(setup_.frame_bytes);
    lock.unlock();

    Status status = Status::Ok();
    std::shared_ptr<headless::OwnedWorld> world;
    const std::int64_t before = worker.decoder->stats().frames_decoded;
    FramePtr frame;
    const FrameRequest request = i + 1 < task.targets.size()
                                     ? FrameRequest::FollowedBy(index, task.targets[i + 1])
                                     : FrameRequest::Last(index);
    status = worker.decoder->FrameAt(request, &frame);
    const std::int64_t decoded = worker.decoder->stats().frames_decoded - before;
    if (i + 1 == task.targets.size()) {
      // The decoder's pictures are let go before the frame is converted when no task is left for
      // it (a task put back later opens another).
      lock.lock();
      const bool last = pending_.empty();
      lock.unlock();
      if (last) worker.decoder.reset();
    }
    if (status.ok() && !converter_threads_.empty()) {
      lock.lock();
      decoded_ += decoded;
      to_convert_.emplace_back(index, std::move(frame));
      changed_.notify_all();
      continue;
    }
    if (status.ok()) {
      std::unique_ptr<headless::OwnedWorld> converted;
      status = worker.converter->Convert(*frame, &converted);
      world = std::move(converted);
      if (status.ok() && setup_.prepare) setup_.prepare(*world);
    }
    lock.lock();
    decoded_ += decoded;
    Finish(index, std::move(status), std::move(world));
  }
}

void FramePrefetcher::Finish(std::int64_t index, Status status,
                             std::shared_ptr<headless::OwnedWorld> world) {
  Result& result = results_[index];
  result.ready = true;
  result.status = std::move(status);
  result.world = std::move(world);
  changed_.notify_all();
}

void FramePrefetcher::RunConverter(std::size_t slot) {
  std::unique_lock<std::mutex> lock(mutex_);
  std::int64_t index = -1;
  try {
    if (converters_[slot] == nullptr)
      converters_[slot] = std::make_unique<FrameConverter>(layout_, depth_);
    FrameConverter& converter = *converters_[slot];
    for (;;) {
      changed_.wait(lock,
                    [&] { return stopping_ || !to_convert_.empty() || decoders_running_ == 0; });
      if (stopping_ || to_convert_.empty()) return;
      index = to_convert_.front().first;
      FramePtr frame = std::move(to_convert_.front().second);
      to_convert_.pop_front();
      lock.unlock();
      std::unique_ptr<headless::OwnedWorld> converted;
      Status status = converter.Convert(*frame, &converted);
      frame.reset();
      std::shared_ptr<headless::OwnedWorld> world = std::move(converted);
      if (status.ok() && setup_.prepare) setup_.prepare(*world);
      lock.lock();
      Finish(index, std::move(status), std::move(world));
      index = -1;
    }
  } catch (...) {
    if (!lock.owns_lock()) lock.lock();
    if (index >= 0)
      Finish(index, Status::Error("out of memory: converting a decoded frame"), nullptr);
    // The pictures still queued are converted by the other converters, or fail here when none is
    // left.
    if (converter_threads_.size() == 1) {
      for (auto& item : to_convert_) {
        Finish(item.first, Status::Error("out of memory: converting a decoded frame"), nullptr);
      }
      to_convert_.clear();
    }
  }
}

bool FramePrefetcher::Take(std::int64_t index, Status* status,
                           std::shared_ptr<const headless::OwnedWorld>* world) {
  std::unique_lock<std::mutex> lock(mutex_);
  auto it = results_.find(index);
  if (it == results_.end()) return false;
  waiting_for_ = index;
  changed_.notify_all();
  changed_.wait(lock, [&] { return it->second.ready; });
  waiting_for_ = -1;
  *status = std::move(it->second.status);
  *world = std::move(it->second.world);
  if (it->second.holds) {
    held_bytes_ -= setup_.frame_bytes;
    if (setup_.budget != nullptr) setup_.budget->Release(setup_.frame_bytes);
  }
  results_.erase(it);
  changed_.notify_all();
  return true;
}

}  // namespace cli
