// Frames of a video decoded ahead on worker threads, each with its own decoder, so that the
// frames of a sheet are decoded side by side while the plug-in draws the ones already there.
//
// The frames asked for are grouped by the keyframe they are decoded from; each group is one
// task (task_queue.h), decoded forward by one decoder, so that no chain of pictures is decoded
// twice. As many tasks run at once as there are cores; the chains that would end last also run
// frame threads of their own (frame_threads.h), and when there are fewer tasks than cores the
// spare cores convert what they decode, as do the workers done with their tasks, or else scale
// slices of each picture beside the worker that converts it. A decoded picture waits for a
// converter only while fewer wait than there are converters; otherwise its decoder converts it.
// Tasks start in the order their frames are needed, and a decoded frame waits for its taker only
// while the memory budget holds it.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "cli/base/status.h"
#include "cli/media_in/frame_converter.h"
#include "cli/media_in/video_decoder.h"
#include "cli/scheduling/memory_budget.h"
#include "cli/scheduling/task_queue.h"
#include "headless/world.h"

namespace cli {

struct PrefetchSetup {
  int cores = 1;
  // The slot of the keyframe frame index is decoded from, or -1 when unknown (frames are
  // then grouped by nearness).
  std::function<std::int64_t(std::int64_t)> keyframe_of;
  MemoryBudget* budget = nullptr;  // null: no limit
  std::size_t frame_bytes = 0;     // what one decoded frame holds of the budget
  // What one decoder and its converter hold while they live (their reference pictures, the
  // colour stage's buffers): fewer decoders run when the budget has no room for them all.
  std::size_t decoder_bytes = 0;
  // What a converter on a spare core holds (its copy of the scaled picture).
  std::size_t converter_bytes = 0;
  // What each frame thread of a decoder beyond its first holds (a picture of its own).
  std::size_t thread_bytes = 0;
  // Run on the worker on every decoded frame before it is handed over.
  std::function<void(headless::OwnedWorld&)> prepare;
  // The colour stage's graphs, lent to whichever worker or converter converts a frame (null:
  // a pool of the prefetcher's own).
  std::shared_ptr<ColourGraphPool> colour_graphs;
};

class FramePrefetcher {
 public:
  FramePrefetcher(std::string path, DecoderOptions options, PictureLayout layout,
                  headless::Depth depth, int workers);
  FramePrefetcher(std::string path, DecoderOptions options, PictureLayout layout,
                  headless::Depth depth, PrefetchSetup setup);
  ~FramePrefetcher();  // stops and waits for the workers
  FramePrefetcher(const FramePrefetcher&) = delete;
  FramePrefetcher& operator=(const FramePrefetcher&) = delete;

  // Starts decoding indices, given in the order they will be needed (repeats ignored); frames
  // of an earlier request not yet taken are dropped.
  void Request(std::vector<std::int64_t> indices);
  // When index was requested: waits for it, hands it over and returns true.
  bool Take(std::int64_t index, Status* status, std::shared_ptr<const headless::OwnedWorld>* world);

  std::int64_t frames_decoded() const;
  // Frames from each group's keyframe to its last requested frame, summed over the groups:
  // what decoding the requests costs with no picture skipped and none decoded twice.
  std::int64_t chain_frames() const;
  int workers() const { return static_cast<int>(workers_.size()); }

 private:
  struct Worker {
    std::unique_ptr<VideoDecoder> decoder;
    int threads = 0;
    BudgetHold threads_held;  // thread_bytes for each frame thread beyond the first
    std::unique_ptr<FrameConverter> converter;
    std::thread thread;
  };
  struct Result {
    bool ready = false;
    bool holds = false;  // its bytes are held in the budget
    Status status = Status::Ok();
    std::shared_ptr<headless::OwnedWorld> world;
  };

  // Starting a request, with mutex_ held.
  void PlanThreads();
  std::int64_t MostThreads(std::size_t tasks) const;
  std::size_t StartWorkers();
  void StartConverters(std::size_t decoders);
  // A worker's loop and its parts, which are called with mutex_ held and return with it held
  // (Deliver is called without it).
  void Run(Worker& worker);
  Status OpenDecoder(Worker& worker, const TaskQueue::Task& task,
                     std::unique_lock<std::mutex>& lock);
  void DecodeTask(Worker& worker, TaskQueue::Task task, std::unique_lock<std::mutex>& lock);
  bool AwaitTurn(TaskQueue::Task* task, std::size_t at, std::unique_lock<std::mutex>& lock);
  bool MayStart(std::int64_t index) const;
  std::int64_t WaitedFor() const;
  void BeginFrame(std::int64_t index);
  void Deliver(Worker& worker, std::int64_t index, Status status, FramePtr frame,
               std::int64_t decoded, std::unique_lock<std::mutex>& lock);
  void FailFrames(const std::vector<std::int64_t>& indices, const Status& status);
  void FailUnfinished(Worker& worker);
  // The converters' loop, which a worker done decoding joins; Converted runs without mutex_, on
  // a worker or a converter. *index: the picture being converted, or -1.
  void RunConverter(std::size_t slot);
  void ConvertQueued(FrameConverter& converter, std::unique_lock<std::mutex>& lock,
                     std::int64_t* index);
  void FailConversions(std::int64_t index, const char* message);
  // Called with mutex_ held by a thread leaving; returns with it released.
  void TrimColourGraphs(std::unique_lock<std::mutex>& lock);
  // The scaler threads for a conversion starting now, with mutex_ held.
  int ScalerThreads() const;
  Status Converted(FrameConverter& converter, FramePtr frame,
                   std::shared_ptr<headless::OwnedWorld>* world) const;
  void Finish(std::int64_t index, Status status, std::shared_ptr<headless::OwnedWorld> world);
  // The bytes of frames decoded and not taken, in the budget.
  void HoldBytes(std::size_t bytes);
  void ReleaseBytes(std::size_t bytes);
  void Stop();

  std::string path_;
  DecoderOptions options_;
  PictureLayout layout_;
  headless::Depth depth_;
  PrefetchSetup setup_;
  std::vector<Worker> workers_;
  // When fewer decoders run than there are cores, the others convert the decoded pictures.
  std::vector<std::thread> converter_threads_;
  std::vector<std::unique_ptr<FrameConverter>> converters_;
  std::deque<std::pair<std::int64_t, FramePtr>> to_convert_;
  std::size_t decoders_running_ = 0;
  std::size_t converting_ = 0;  // converters, and workers done decoding that convert

  mutable std::mutex mutex_;
  std::condition_variable changed_;
  bool stopping_ = false;
  TaskQueue queue_;  // guarded by mutex_, with the budget and takers_ its turns depend on
  std::map<std::int64_t, Result> results_;
  std::multiset<std::int64_t> takers_;  // the frames Take calls wait on (lanes take side by side)
  std::size_t held_bytes_ = 0;          // of frames decoded and not taken
  std::int64_t decoded_ = 0;
  std::int64_t chain_ = 0;
  BudgetHold decoders_held_;    // decoder_bytes for each worker of the request
  BudgetHold converters_held_;  // converter_bytes for each converter on a spare core
};

}  // namespace cli
