/*
 * Turns a video file into converted frames, one request at a time. Open derives the timing and
 * layout from the stream's info and hands them, with the decoder, to the source; Frame then
 * decodes and converts on the caller's thread, keeping no converted frame itself.
 */
#include "cli/video_frame_source.h"

#include <utility>

namespace cli {

Status VideoFrameSource::Open(const std::string& path, const DecoderOptions& options,
                              headless::Depth depth, std::unique_ptr<VideoFrameSource>* source) {
  std::unique_ptr<VideoDecoder> decoder;
  Status status = VideoDecoder::Open(path, options, &decoder);
  if (!status.ok()) return status;
  const StreamInfo& info = decoder->info();
  MediaTiming timing;
  status = TimingFor(info.rate, info.frame_count, &timing);
  // The timing error gets the path put before it here, while the decoder's own errors pass through
  // unchanged.
  if (!status.ok()) return Status::Error(path + ": " + status.message());
  const PictureLayout layout = LayoutFor(info.width, info.height, info.sample_aspect, info.rotation);
  // Reached only when every step succeeded, so a failed Open leaves *source as it was.
  source->reset(new VideoFrameSource(std::move(decoder), layout, depth, timing, path));
  return Status::Ok();
}

// size_ and converter_ are built from the layout argument, not layout_, so they don't depend on
// member order.
VideoFrameSource::VideoFrameSource(std::unique_ptr<VideoDecoder> decoder, const PictureLayout& layout,
                                   headless::Depth depth, const MediaTiming& timing, std::string path)
    : decoder_(std::move(decoder)),
      layout_(layout),
      size_(layout.LayerSize()),
      depth_(depth),
      timing_(timing),
      path_(std::move(path)),
      converter_(layout, depth) {}

Status VideoFrameSource::Frame(std::int64_t index, std::shared_ptr<const headless::OwnedWorld>* world) {
  FramePtr frame;
  Status status = decoder_->FrameAt(index, &frame);
  if (!status.ok()) return status;
  std::unique_ptr<headless::OwnedWorld> converted;
  status = converter_.Convert(*frame, &converted);
  if (!status.ok()) return Status::Error(path_ + ": " + status.message());
  *world = std::move(converted);
  return Status::Ok();
}

}  // namespace cli
