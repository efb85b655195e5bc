/*
 * Decodes requested frames on worker threads and keeps each result until Take collects it. Request
 * joins the previous run, enters an unready result for each index and starts the threads; these
 * fill the results and signal ready_. mutex_ guards results_, while a decoder and converter are
 * used by their own worker's thread alone. Request must not overlap a Take, because clearing
 * results_ would invalidate the iterator a waiting Take holds.
 */
#include "cli/frame_prefetcher.h"

#include <algorithm>
#include <utility>

#include "cli/out_of_memory.h"

namespace cli {

FramePrefetcher::FramePrefetcher(std::string path, DecoderOptions options, PictureLayout layout,
                                 headless::Depth depth, int workers)
    : path_(std::move(path)), options_(options), layout_(layout), depth_(depth),
      workers_(static_cast<std::size_t>(std::max(workers, 1))) {
  options_.threads = 1;  // the workers are the parallelism
}

FramePrefetcher::~FramePrefetcher() { Join(); }

void FramePrefetcher::Join() {
  for (Worker& w : workers_) {
    if (w.thread.joinable()) w.thread.join();
  }
}

void FramePrefetcher::Request(std::vector<std::int64_t> indices) {
  // A worker still running would write its frames back into results_ after the clear, so the old
  // run has to end first.
  Join();
  std::sort(indices.begin(), indices.end());
  indices.erase(std::unique(indices.begin(), indices.end()), indices.end());
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Frames asked for before and never taken are dropped, as are those asked for again.
    results_.clear();
    // The lookup inserts an unready entry, which is how Take tells a frame still to come from one
    // not requested.
    for (std::int64_t index : indices) results_[index];
  }
  const std::size_t n = indices.size();
  const std::size_t k = std::min(workers_.size(), n);
  for (std::size_t w = 0; w < k; ++w) {
    // The bounds w * n / k spread the remainder: 10 frames on 4 workers are cut at 0, 2, 5, 7, 10.
    // As k is at most n, no run is empty.
    std::vector<std::int64_t> run(indices.begin() + static_cast<std::ptrdiff_t>(w * n / k),
                                  indices.begin() + static_cast<std::ptrdiff_t>((w + 1) * n / k));
    workers_[w].thread = std::thread(&FramePrefetcher::Decode, this, std::ref(workers_[w]), std::move(run));
  }
}

void FramePrefetcher::Decode(Worker& worker, std::vector<std::int64_t> indices) {
  // Nothing thrown may leave the thread: an allocation failure becomes the status of the frames
  // still waiting.
  try {
    DecodeRun(worker, indices);
  } catch (...) {
    std::lock_guard<std::mutex> lock(mutex_);
    for (std::int64_t index : indices) {
      auto it = results_.find(index);
      // Frames already finished keep their result, and those already taken are gone from the map.
      if (it == results_.end() || it->second.ready) continue;
      // Set before the message is built, so that a waiting Take is released even if that
      // allocation fails.
      it->second.ready = true;
      try {
        it->second.status = OutOfMemory("decoding frame " + std::to_string(index) + " of " + path_);
      } catch (...) {
        // No room even for the message: the frame comes back empty, which counts as failed.
      }
    }
  }
  ready_.notify_all();
}

void FramePrefetcher::DecodeRun(Worker& worker, const std::vector<std::int64_t>& indices) {
  Status opened = Status::Ok();
  if (worker.decoder == nullptr) {
    opened = VideoDecoder::Open(path_, options_, &worker.decoder);
    if (opened.ok()) worker.converter = std::make_unique<FrameConverter>(layout_, depth_);
  }
  for (std::int64_t index : indices) {
    Result result;
    result.ready = true;
    // If the decoder did not open, each frame of the run carries that error, and no Take is left
    // waiting.
    result.status = opened;
    if (opened.ok()) {
      const std::int64_t before = worker.decoder->stats().frames_decoded;
      FramePtr frame;
      result.status = worker.decoder->FrameAt(index, &frame);
      // The decoder outlives the request and its count keeps running, so only the difference is
      // added.
      decoded_ += worker.decoder->stats().frames_decoded - before;
      if (result.status.ok()) {
        std::unique_ptr<headless::OwnedWorld> converted;
        result.status = worker.converter->Convert(*frame, &converted);
        result.world = std::move(converted);
      }
    }
    {
      std::lock_guard<std::mutex> lock(mutex_);
      results_[index] = std::move(result);
    }
    ready_.notify_all();
  }
}

bool FramePrefetcher::Take(std::int64_t index, Status* status, std::shared_ptr<const headless::OwnedWorld>* world) {
  std::unique_lock<std::mutex> lock(mutex_);
  auto it = results_.find(index);
  if (it == results_.end()) return false;
  // The wait releases the lock, but other changes to a std::map leave this iterator valid. Once
  // erased below, the frame has to be requested again.
  ready_.wait(lock, [&] { return it->second.ready; });
  *status = std::move(it->second.status);
  *world = std::move(it->second.world);
  results_.erase(it);
  return true;
}

}  // namespace cli
