// Frames of a video decoded ahead on worker threads, each with its own decoder, so that the
// frames of a sheet are decoded side by side while the plug-in draws the ones already there.
// Each worker takes a run of neighbouring frames in ascending order and so mostly decodes
// forward; a worker's decoder stays open, positioned where it stopped, for the next sheet.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "cli/frame_converter.h"
#include "cli/status.h"
#include "cli/video_decoder.h"
#include "headless/world.h"

namespace cli {

class FramePrefetcher {
 public:
  FramePrefetcher(std::string path, DecoderOptions options, PictureLayout layout, headless::Depth depth,
                  int workers);
  ~FramePrefetcher();  // waits for the workers
  FramePrefetcher(const FramePrefetcher&) = delete;
  FramePrefetcher& operator=(const FramePrefetcher&) = delete;

  // Starts decoding indices (any order, repeats ignored) once the previous request is done.
  void Request(std::vector<std::int64_t> indices);
  // When index was requested: waits for it, hands it over and returns true.
  bool Take(std::int64_t index, Status* status, std::shared_ptr<const headless::OwnedWorld>* world);

  std::int64_t frames_decoded() const { return decoded_.load(); }
  int workers() const { return static_cast<int>(workers_.size()); }

 private:
  struct Worker {
    std::unique_ptr<VideoDecoder> decoder;
    std::unique_ptr<FrameConverter> converter;
    std::thread thread;
  };
  struct Result {
    bool ready = false;
    Status status = Status::Ok();
    std::shared_ptr<const headless::OwnedWorld> world;
  };

  void Decode(Worker& worker, std::vector<std::int64_t> indices);
  void DecodeRun(Worker& worker, const std::vector<std::int64_t>& indices);
  void Join();

  std::string path_;
  DecoderOptions options_;
  PictureLayout layout_;
  headless::Depth depth_;
  std::vector<Worker> workers_;
  std::mutex mutex_;
  std::condition_variable ready_;
  std::map<std::int64_t, Result> results_;
  std::atomic<std::int64_t> decoded_{0};
};

}  // namespace cli
