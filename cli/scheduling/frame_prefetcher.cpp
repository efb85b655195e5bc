#include "cli/scheduling/frame_prefetcher.h"

#include <algorithm>
#include <chrono>
#include <system_error>
#include <utility>

#include "cli/base/out_of_memory.h"
#include "cli/scheduling/frame_threads.h"

namespace cli {
namespace {

// Frames the layer's cache lets go do not signal the workers: a waiting worker looks again
// this often.
constexpr auto kBudgetPoll = std::chrono::milliseconds(5);

}  // namespace

FramePrefetcher::FramePrefetcher(std::string path, DecoderOptions options, PictureLayout layout,
                                 headless::Depth depth, int workers)
    : FramePrefetcher(std::move(path), options, layout, depth,
                      PrefetchSetup{workers, {}, nullptr, 0, 0, 0, 0, {}, nullptr}) {}

FramePrefetcher::FramePrefetcher(std::string path, DecoderOptions options, PictureLayout layout,
                                 headless::Depth depth, PrefetchSetup setup)
    : path_(std::move(path)),
      options_(options),
      layout_(layout),
      depth_(depth),
      setup_(std::move(setup)),
      workers_(static_cast<std::size_t>(std::max(setup_.cores, 1))) {
  if (setup_.colour_graphs == nullptr) setup_.colour_graphs = std::make_shared<ColourGraphPool>();
}

FramePrefetcher::~FramePrefetcher() {
  Stop();
  std::lock_guard<std::mutex> lock(mutex_);
  ReleaseBytes(held_bytes_);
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
  // Planned before mutex_ is taken: keyframe_of takes the video source's lock, which is held
  // while this prefetcher's counts are read, and the two are never to be taken in both orders.
  TaskQueue planned;
  planned.Plan(indices, setup_.keyframe_of);
  std::lock_guard<std::mutex> lock(mutex_);
  decoders_held_ = BudgetHold();
  // The spare cores' converters go with what they held (their threads have stopped).
  converters_.clear();
  converters_held_ = BudgetHold();
  ReleaseBytes(held_bytes_);
  results_.clear();
  for (std::int64_t index : indices) results_.emplace(index, Result{});
  queue_ = std::move(planned);
  PlanThreads();
  const std::size_t started = StartWorkers();
  StartConverters(started);
  if (started == 0) {
    // No worker could start: the frames are left to the caller.
    results_.clear();
    queue_.Clear();
  }
}

void FramePrefetcher::PlanThreads() {
  // One thread per decoder, and frame threads for the chains that would end last
  // (frame_threads.h).
  const std::vector<std::int64_t> chains = queue_.ChainLengths();
  for (std::int64_t chain : chains) chain_ += chain;
  queue_.SetThreads(FrameThreadsFor(chains, static_cast<std::int64_t>(workers_.size()),
                                    MostThreads(chains.size())));
}

std::int64_t FramePrefetcher::MostThreads(std::size_t tasks) const {
  // Twice the cores at most: beyond that, threads waiting their turn on a core hold up the
  // pictures that wait on them.
  std::int64_t most = 2 * static_cast<std::int64_t>(workers_.size());
  // A frame thread holds about a frame's bytes of pictures of its own: the threads beyond one
  // per task take no more than half of what the budget has left.
  if (setup_.budget != nullptr && setup_.budget->limit() != 0 && setup_.frame_bytes != 0) {
    const std::size_t room = setup_.budget->room() / 2;
    most = std::min(most, static_cast<std::int64_t>(tasks + room / setup_.frame_bytes));
  }
  return std::max(most, static_cast<std::int64_t>(tasks));
}

std::size_t FramePrefetcher::StartWorkers() {
  std::size_t running = std::min(workers_.size(), queue_.waiting().size());
  // As many decoders as the budget has room for beside what it holds, one at least.
  if (setup_.budget != nullptr && setup_.budget->limit() != 0 && setup_.decoder_bytes != 0)
    running = std::clamp<std::size_t>(setup_.budget->room() / setup_.decoder_bytes, 1, running);
  std::size_t started = 0;
  for (; started < running; ++started) {
    try {
      Worker& worker = workers_[started];
      worker.thread = std::thread(&FramePrefetcher::Run, this, std::ref(worker));
    } catch (const std::system_error&) {
      break;
    }
  }
  decoders_running_ = started;
  decoders_held_ = BudgetHold(setup_.budget, started * setup_.decoder_bytes);
  return started;
}

void FramePrefetcher::StartConverters(std::size_t decoders) {
  // Spare cores convert; only worth it for long tasks, where a decoder hands out many pictures.
  const std::size_t frames = results_.size();
  std::size_t spare =
      decoders < workers_.size() && frames > 2 * decoders ? workers_.size() - decoders : 0;
  // As many as the budget has room for beside the decoders.
  if (setup_.budget != nullptr && setup_.budget->limit() != 0 && setup_.converter_bytes != 0)
    spare = std::min(spare, setup_.budget->room() / setup_.converter_bytes);
  converters_.resize(std::max(converters_.size(), spare));
  for (std::size_t c = 0; c < spare && decoders > 0; ++c) {
    try {
      converter_threads_.emplace_back(&FramePrefetcher::RunConverter, this, c);
    } catch (const std::system_error&) {
      break;
    }
  }
  converters_held_ = BudgetHold(setup_.budget, converter_threads_.size() * setup_.converter_bytes);
}

bool FramePrefetcher::MayStart(std::int64_t index) const {
  // A frame a taker waits on always goes ahead, so that no taker waits on the budget. Only one
  // that is waited on: frames merely needed soonest wait for room like the rest, or decoding
  // ahead of slow takers would fill memory past the budget.
  if (takers_.count(index) != 0) return true;
  return setup_.budget == nullptr || setup_.budget->Fits(setup_.frame_bytes);
}

std::int64_t FramePrefetcher::WaitedFor() const {
  // Of the frames takers wait on and not begun, the one needed first.
  std::int64_t chosen = -1, chosen_need = -1;
  for (std::int64_t index : takers_) {
    const std::int64_t need = queue_.UnstartedNeed(index);
    if (need >= 0 && (chosen < 0 || need < chosen_need)) {
      chosen = index;
      chosen_need = need;
    }
  }
  return chosen;
}

void FramePrefetcher::Run(Worker& worker) {
  std::unique_lock<std::mutex> lock(mutex_);
  struct Leaving {  // the converters stop once the last decoder is done and the queue is empty
    FramePrefetcher* self;
    std::unique_lock<std::mutex>* lock;
    bool decoding = true;
    void Stop() {  // done decoding; returns with the lock held
      if (!lock->owns_lock()) lock->lock();
      if (decoding) --self->decoders_running_;
      decoding = false;
      self->changed_.notify_all();
    }
    ~Leaving() {
      Stop();
      self->TrimColourGraphs(*lock);
    }
  } leaving{this, &lock};
  try {
    TaskQueue::Task task;
    while (!stopping_ && queue_.Next(WaitedFor(), &task)) {
      const Status opened = OpenDecoder(worker, task, lock);
      if (opened.ok()) {
        DecodeTask(worker, std::move(task), lock);
      } else {
        worker.decoder.reset();
        FailFrames(task.targets, opened);
      }
    }
    // What the decoder holds goes now, beside the other workers, not at the end. The core it gave
    // up converts what the decoders still running hand over, so that the last of them do not
    // convert alone.
    lock.unlock();
    worker.decoder.reset();
    worker.threads_held = BudgetHold();
    leaving.Stop();
    std::int64_t converting = -1;
    if (worker.converter != nullptr && !stopping_)
      ConvertQueued(*worker.converter, lock, &converting);
    lock.unlock();
    worker.converter.reset();
    lock.lock();
  } catch (...) {
    if (!lock.owns_lock()) lock.lock();
    FailUnfinished(worker);
  }
}

Status FramePrefetcher::OpenDecoder(Worker& worker, const TaskQueue::Task& task,
                                    std::unique_lock<std::mutex>& lock) {
  // A worker keeps its decoder for the next task with as many threads.
  if (worker.decoder != nullptr && worker.threads == task.threads) return Status::Ok();
  Status opened = Status::Ok();
  DecoderOptions options = options_;
  options.threads = task.threads;
  worker.threads = task.threads;
  lock.unlock();
  worker.decoder.reset();
  worker.threads_held = BudgetHold();
  opened = VideoDecoder::Open(path_, options, &worker.decoder);
  if (opened.ok() && task.threads > 1) {
    worker.threads_held =
        BudgetHold(setup_.budget, static_cast<std::size_t>(task.threads - 1) * setup_.thread_bytes);
  }
  if (opened.ok() && worker.converter == nullptr) {
    worker.converter =
        std::make_unique<FrameConverter>(layout_, depth_, options_.colour, setup_.colour_graphs);
  }
  lock.lock();
  return opened;
}

void FramePrefetcher::DecodeTask(Worker& worker, TaskQueue::Task task,
                                 std::unique_lock<std::mutex>& lock) {
  for (std::size_t i = 0; i < task.targets.size(); ++i) {
    if (!AwaitTurn(&task, i, lock)) return;
    const std::int64_t index = task.targets[i];
    BeginFrame(index);
    lock.unlock();

    Status status = Status::Ok();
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
      const bool last = queue_.empty();
      lock.unlock();
      if (last) {
        worker.decoder.reset();
        worker.threads_held = BudgetHold();
      }
    }
    Deliver(worker, index, std::move(status), std::move(frame), decoded, lock);
  }
}

bool FramePrefetcher::AwaitTurn(TaskQueue::Task* task, std::size_t at,
                                std::unique_lock<std::mutex>& lock) {
  // False when the worker is to leave the task: stopping, or the rest put back for the frame
  // needed next.
  for (;;) {
    if (stopping_) return false;
    if (MayStart(task->targets[at])) return true;
    switch (queue_.GiveWay(task, at, WaitedFor())) {
      case TaskQueue::Turn::kJumpedAhead: break;  // to the frame needed next, which may start
      case TaskQueue::Turn::kLeave: return false;
      case TaskQueue::Turn::kWait: changed_.wait_for(lock, kBudgetPoll); break;
    }
  }
}

void FramePrefetcher::BeginFrame(std::int64_t index) {
  queue_.Begin(index);
  results_[index].holds = true;
  HoldBytes(setup_.frame_bytes);
}

void FramePrefetcher::Deliver(Worker& worker, std::int64_t index, Status status, FramePtr frame,
                              std::int64_t decoded, std::unique_lock<std::mutex>& lock) {
  // A decoded picture goes to the converters while fewer wait than there are of them, else is
  // converted here: pictures queued behind busy converters would leave them converting after
  // the decoders are done.
  lock.lock();
  decoded_ += decoded;
  if (status.ok() && to_convert_.size() < converting_) {
    to_convert_.emplace_back(index, std::move(frame));
    changed_.notify_all();
    return;
  }
  if (status.ok()) worker.converter->set_scaler_threads(ScalerThreads());
  lock.unlock();
  std::shared_ptr<headless::OwnedWorld> world;
  if (status.ok()) status = Converted(*worker.converter, std::move(frame), &world);
  lock.lock();
  Finish(index, std::move(status), std::move(world));
}

int FramePrefetcher::ScalerThreads() const {
  // The cores that no decoder and no converter keeps busy are lent to the conversions, shared
  // out evenly: so with fewer keyframe groups than cores, and at the end of a sheet, as the
  // decoders finish.
  const std::size_t busy = std::max<std::size_t>(decoders_running_ + converting_, 1);
  return static_cast<int>(std::max<std::size_t>(workers_.size() / busy, 1));
}

void FramePrefetcher::FailFrames(const std::vector<std::int64_t>& indices, const Status& status) {
  for (std::int64_t index : indices) {
    queue_.Begin(index);
    Result& r = results_[index];
    r.ready = true;
    r.status = status;
  }
  changed_.notify_all();
}

void FramePrefetcher::FailUnfinished(Worker& worker) {
  // Out of memory in the bookkeeping: every frame not yet decoded fails, and the workers stop.
  worker.decoder.reset();
  stopping_ = true;
  for (auto& [index, r] : results_) {
    if (r.ready) continue;
    r.ready = true;
    try {
      r.status = OutOfMemory("decoding frame " + std::to_string(index) + " of " + path_);
    } catch (...) {
      r.status = Status::Error("out of memory");
    }
  }
  queue_.Clear();
  changed_.notify_all();
}

void FramePrefetcher::Finish(std::int64_t index, Status status,
                             std::shared_ptr<headless::OwnedWorld> world) {
  Result& result = results_[index];
  result.ready = true;
  result.status = std::move(status);
  result.world = std::move(world);
  changed_.notify_all();
}

void FramePrefetcher::TrimColourGraphs(std::unique_lock<std::mutex>& lock) {
  // A thread leaving frees the colour graphs the threads still at work cannot all be using, so
  // that they go beside each other, not one after the other at the end. One stays for the frames
  // converted later. Workers done decoding that convert count as at work: a graph freed under
  // them would be made again, its pools filled afresh, for their next frame.
  const std::size_t at_work = decoders_running_ + converting_;
  lock.unlock();
  setup_.colour_graphs->Trim(std::max<std::size_t>(at_work, 1));
}

void FramePrefetcher::RunConverter(std::size_t slot) {
  std::unique_lock<std::mutex> lock(mutex_);
  struct Leaving {
    FramePrefetcher* self;
    std::unique_lock<std::mutex>* lock;
    ~Leaving() {
      if (!lock->owns_lock()) lock->lock();
      self->TrimColourGraphs(*lock);
    }
  } leaving{this, &lock};
  std::int64_t index = -1;  // the frame being converted
  try {
    if (converters_[slot] == nullptr)
      converters_[slot] =
          std::make_unique<FrameConverter>(layout_, depth_, options_.colour, setup_.colour_graphs);
    ConvertQueued(*converters_[slot], lock, &index);
  } catch (...) {
    if (!lock.owns_lock()) lock.lock();
    try {
      FailConversions(index, "out of memory: converting a decoded frame");
    } catch (...) {
      FailConversions(index, "out of memory");  // stored in place: needs no memory
    }
  }
}

void FramePrefetcher::ConvertQueued(FrameConverter& converter, std::unique_lock<std::mutex>& lock,
                                    std::int64_t* index) {
  struct Converting {  // counted among the converters while here, with mutex_ held
    std::size_t* count;
    std::unique_lock<std::mutex>* lock;
    Converting(std::size_t* c, std::unique_lock<std::mutex>* l) : count(c), lock(l) { ++*count; }
    ~Converting() {
      if (!lock->owns_lock()) lock->lock();
      --*count;
    }
  } converting(&converting_, &lock);
  for (;;) {
    changed_.wait(lock,
                  [&] { return stopping_ || !to_convert_.empty() || decoders_running_ == 0; });
    if (stopping_ || to_convert_.empty()) return;
    *index = to_convert_.front().first;
    FramePtr frame = std::move(to_convert_.front().second);
    to_convert_.pop_front();
    converter.set_scaler_threads(ScalerThreads());
    lock.unlock();
    std::shared_ptr<headless::OwnedWorld> world;
    Status status = Converted(converter, std::move(frame), &world);
    lock.lock();
    Finish(*index, std::move(status), std::move(world));
    *index = -1;
  }
}

void FramePrefetcher::FailConversions(std::int64_t index, const char* message) {
  if (index >= 0) Finish(index, Status::Error(message), nullptr);
  // The pictures still queued are converted by the other converters, or fail here when none is
  // left.
  if (converter_threads_.size() == 1) {
    for (auto& item : to_convert_) Finish(item.first, Status::Error(message), nullptr);
    to_convert_.clear();
  }
}

Status FramePrefetcher::Converted(FrameConverter& converter, FramePtr frame,
                                  std::shared_ptr<headless::OwnedWorld>* world) const {
  // The decoded picture goes as soon as it is converted, before the frame is prepared.
  std::unique_ptr<headless::OwnedWorld> converted;
  Status status = converter.Convert(*frame, &converted);
  frame.reset();
  *world = std::move(converted);
  if (status.ok() && setup_.prepare) setup_.prepare(**world);
  return status;
}

void FramePrefetcher::HoldBytes(std::size_t bytes) {
  held_bytes_ += bytes;
  if (setup_.budget != nullptr) setup_.budget->Hold(bytes);
}

void FramePrefetcher::ReleaseBytes(std::size_t bytes) {
  held_bytes_ -= bytes;
  if (setup_.budget != nullptr) setup_.budget->Release(bytes);
}

bool FramePrefetcher::Take(std::int64_t index, Status* status,
                           std::shared_ptr<const headless::OwnedWorld>* world) {
  std::unique_lock<std::mutex> lock(mutex_);
  auto it = results_.find(index);
  if (it == results_.end()) return false;
  const auto taker = takers_.insert(index);
  changed_.notify_all();
  // Another taker of the same frame (a frame looked at as a neighbour of a planned one) may take
  // it first; this one then decodes it afresh.
  changed_.wait(lock, [&] {
    it = results_.find(index);
    return it == results_.end() || it->second.ready;
  });
  takers_.erase(taker);
  if (it == results_.end()) return false;
  *status = std::move(it->second.status);
  *world = std::move(it->second.world);
  if (it->second.holds) ReleaseBytes(setup_.frame_bytes);
  results_.erase(it);
  changed_.notify_all();
  return true;
}

}  // namespace cli
