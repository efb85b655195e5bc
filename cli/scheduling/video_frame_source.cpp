#include "cli/scheduling/video_frame_source.h"

#include <algorithm>
#include <utility>

#include "cli/base/usable_cores.h"

namespace cli {

Status VideoFrameSource::Open(const std::string& path, const DecoderOptions& options,
                              headless::Depth depth, std::unique_ptr<VideoFrameSource>* source,
                              int fit_width) {
  std::unique_ptr<VideoDecoder> decoder;
  // This decoder is the one for frames not decoded ahead: its threads wait until it is used.
  DecoderOptions first = options;
  first.threads_when_used = true;
  Status status = VideoDecoder::Open(path, first, &decoder);
  if (!status.ok()) return status;
  const StreamInfo& info = decoder->info();
  MediaTiming timing;
  status = TimingFor(info.rate, info.frame_count, &timing);
  if (!status.ok()) return status.Reworded(path + ": " + status.message());
  PictureLayout layout = LayoutFor(info.width, info.height, info.sample_aspect, info.rotation);
  if (fit_width > 0) layout = FittedToWidth(layout, fit_width);
  // Decoders opened later for the same file take what was found out here.
  DecoderOptions reopen = options;
  status = decoder->Known(&reopen.known);
  if (!status.ok()) return status;
  reopen.damage = decoder->damage();  // so that every decoder of the file judges alike
  source->reset(new VideoFrameSource(std::move(decoder), layout, depth, timing, path, reopen));
  return Status::Ok();
}

VideoFrameSource::VideoFrameSource(std::unique_ptr<VideoDecoder> decoder,
                                   const PictureLayout& layout, headless::Depth depth,
                                   const MediaTiming& timing, std::string path,
                                   const DecoderOptions& options)
    : decoder_(std::move(decoder)),
      layout_(layout),
      size_(layout.LayerSize()),
      depth_(depth),
      timing_(timing),
      path_(std::move(path)),
      options_(options),
      colour_graphs_(std::make_shared<ColourGraphPool>()),
      converter_(layout, depth, options.colour, colour_graphs_) {}

void VideoFrameSource::set_budget(MemoryBudget* budget) {
  budget_ = budget;
  own_decoder_held_ = BudgetHold(
      budget, DecoderBytes(decoder_->info()) + FrameConverter::CopyBytes(layout_, depth_));
}

std::int64_t VideoFrameSource::frames_produced() const {
  std::lock_guard<std::mutex> lock(decoder_mutex_);
  return decoder_->stats().frames_decoded +
         (prefetcher_ != nullptr ? prefetcher_->frames_decoded() : 0);
}

std::int64_t VideoFrameSource::chain_frames() const {
  return prefetcher_ != nullptr ? prefetcher_->chain_frames() : 0;
}

std::vector<std::int64_t> VideoFrameSource::KeyframeSlots() const {
  std::lock_guard<std::mutex> lock(decoder_mutex_);
  return decoder_->KeyframeSlots();
}

std::size_t DecodedPictureBytes(const StreamInfo& info) {
  // At up to 16 bits 4:2:0: 3 bytes a pixel.
  return static_cast<std::size_t>(info.width) * static_cast<std::size_t>(info.height) * 3;
}

std::size_t DecoderBytes(const StreamInfo& info) {
  // Reference pictures and the one being decoded; a stream in wide-gamut or HDR colours also
  // has a colour graph converting for it (shared, but as many exist as convert at once), held
  // with the decoder so that fewer decoders run, each with its graph, rather than many waiting
  // for room to begin a frame.
  constexpr std::size_t kPictures = 8;
  const bool colour_stage = info.primaries == AVCOL_PRI_BT2020 ||
                            info.transfer == AVCOL_TRC_SMPTE2084 ||
                            info.transfer == AVCOL_TRC_ARIB_STD_B67;
  return DecodedPictureBytes(info) * kPictures + (colour_stage ? ColourGraphBytes(info) : 0);
}

std::size_t ColourGraphBytes(const StreamInfo& info) {
  // Tone mapping's two float pictures and its 16-bit one, and the scaler's lines beside them.
  constexpr std::size_t kBytesPerPixel = 32;
  return static_cast<std::size_t>(info.width) * static_cast<std::size_t>(info.height) *
         kBytesPerPixel;
}

void VideoFrameSource::Prefetch(const std::vector<std::int64_t>& indices) {
  if (indices.empty()) return;
  if (prefetcher_ == nullptr) {
    PrefetchSetup setup;
    setup.cores = std::max(UsableCores(), 1);
    setup.keyframe_of = [this](std::int64_t index) {
      std::lock_guard<std::mutex> lock(decoder_mutex_);
      return decoder_->DecodingKeyframeBefore(index);
    };
    setup.budget = budget_;
    setup.frame_bytes = static_cast<std::size_t>(size_.x) * static_cast<std::size_t>(size_.y) *
                            headless::BytesPerPixel(depth_) +
                        prepare_bytes_;
    setup.converter_bytes = FrameConverter::CopyBytes(layout_, depth_);
    setup.decoder_bytes = DecoderBytes(decoder_->info()) + setup.converter_bytes;
    setup.thread_bytes = DecodedPictureBytes(decoder_->info());
    setup.prepare = prepare_;
    setup.colour_graphs = colour_graphs_;
    prefetcher_ =
        std::make_unique<FramePrefetcher>(path_, options_, layout_, depth_, std::move(setup));
  }
  prefetcher_->Request(indices);
}

Status VideoFrameSource::GoodFrameBefore(std::int64_t index,
                                         std::shared_ptr<const headless::OwnedWorld>* world,
                                         std::int64_t* found) {
  std::lock_guard<std::mutex> lock(decoder_mutex_);
  FramePtr frame;
  const Status status = decoder_->NearestCleanFrame(index, &frame, found);
  if (!status.ok()) return status;
  return ConvertHere(*frame, world);
}

Status VideoFrameSource::Frame(std::int64_t index,
                               std::shared_ptr<const headless::OwnedWorld>* world) {
  Status prefetched = Status::Ok();
  if (prefetcher_ != nullptr && prefetcher_->Take(index, &prefetched, world)) return prefetched;
  std::lock_guard<std::mutex> lock(decoder_mutex_);
  FramePtr frame;
  const Status status = decoder_->FrameAt(index, &frame);
  if (!status.ok()) return status;
  return ConvertHere(*frame, world);
}

// A frame decoded on the caller's thread becomes what a frame decoded ahead becomes: converted,
// then prepared (its block means, say), so that the render samples it the same way.
Status VideoFrameSource::ConvertHere(const AVFrame& frame,
                                     std::shared_ptr<const headless::OwnedWorld>* world) {
  std::unique_ptr<headless::OwnedWorld> converted;
  const Status status = converter_.Convert(frame, &converted);
  if (!status.ok()) return status.Reworded(path_ + ": " + status.message());
  if (prepare_) prepare_(*converted);
  *world = std::move(converted);
  return Status::Ok();
}

}  // namespace cli
