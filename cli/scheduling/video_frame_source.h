// A video file or image sequence as a clip: exact frames from the decoder, converted to the
// project's depth, upright and with square pixels.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "cli/media_in/frame_converter.h"
#include "cli/media_in/frame_source.h"
#include "cli/media_in/video_decoder.h"
#include "cli/scheduling/frame_prefetcher.h"

namespace cli {

// What one decoder of the stream holds, about (the budget's estimate), and one decoded picture.
std::size_t DecoderBytes(const StreamInfo& info);
std::size_t DecodedPictureBytes(const StreamInfo& info);
// What one of the colour stage's graphs holds, about: its frame pools at the decoded size. The
// stream's converters share their graphs; the budget holds this for each graph made.
std::size_t ColourGraphBytes(const StreamInfo& info);

class VideoFrameSource : public FrameSource {
 public:
  // fit_width above 0 scales every frame to that width as it is converted (a thumbnail).
  static Status Open(const std::string& path, const DecoderOptions& options, headless::Depth depth,
                     std::unique_ptr<VideoFrameSource>* source, int fit_width = 0);

  A_long width() const override { return size_.x; }
  A_long height() const override { return size_.y; }
  const MediaTiming& timing() const override { return timing_; }
  headless::Depth depth() const override { return depth_; }
  std::string name() const override { return path_; }
  Status Frame(std::int64_t index, std::shared_ptr<const headless::OwnedWorld>* world) override;
  // Decodes the frames on worker threads, one keyframe group each, on all the usable cores.
  void Prefetch(const std::vector<std::int64_t>& indices) override;
  std::int64_t frames_produced() const override;
  bool concurrent() const override { return true; }
  Status GoodFrameBefore(std::int64_t index, std::shared_ptr<const headless::OwnedWorld>* world,
                         std::int64_t* found) override;
  // The keyframes' frame indices, from the container's index (empty without one).
  std::vector<std::int64_t> KeyframeSlots() const;
  // Frames from the keyframes to the frames asked for ahead, each group counted once.
  std::int64_t chain_frames() const;

  // Set before the first Prefetch. Frames decoded ahead and not yet taken hold the budget's
  // bytes; prepare runs on every frame, on the decoding worker for a frame decoded ahead, and
  // adds extra_bytes to what each frame decoded ahead holds.
  // The decoder for frames not decoded ahead holds its bytes in the budget from then on.
  void set_budget(MemoryBudget* budget);
  void set_prepare(std::function<void(headless::OwnedWorld&)> prepare, std::size_t extra_bytes) {
    prepare_ = std::move(prepare);
    prepare_bytes_ = extra_bytes;
  }

  const VideoDecoder& decoder() const { return *decoder_; }
  const PictureLayout& layout() const { return layout_; }
  // What decoders of this file open with, for opening more of them.
  const DecoderOptions& decoder_options() const { return options_; }

 private:
  VideoFrameSource(std::unique_ptr<VideoDecoder> decoder, const PictureLayout& layout,
                   headless::Depth depth, const MediaTiming& timing, std::string path,
                   const DecoderOptions& options);
  // Called with decoder_mutex_ held.
  Status ConvertHere(const AVFrame& frame, std::shared_ptr<const headless::OwnedWorld>* world);

  std::unique_ptr<VideoDecoder> decoder_;
  mutable std::mutex decoder_mutex_;  // over decoder_ and converter_, for frames not decoded ahead
  PictureLayout layout_;
  PixelPos size_;
  headless::Depth depth_;
  MediaTiming timing_;
  std::string path_;
  DecoderOptions options_;
  std::shared_ptr<ColourGraphPool> colour_graphs_;  // for converter_ and the prefetcher's
  FrameConverter converter_;
  std::unique_ptr<FramePrefetcher> prefetcher_;
  MemoryBudget* budget_ = nullptr;
  BudgetHold own_decoder_held_;
  std::function<void(headless::OwnedWorld&)> prepare_;
  std::size_t prepare_bytes_ = 0;
};

}  // namespace cli
