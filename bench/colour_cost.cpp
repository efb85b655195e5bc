// The colour stage's cost per frame beside decoding's: the first FRAMES frames of a clip are
// decoded once, on one thread, then converted into 16-bit worlds as HDR kept (the scaler alone)
// and tone-mapped (the colour stage's graph, then the scaler), and into 8-bit worlds (the
// renderer's default depth), each timed alone. For an
// interlaced clip also without deinterlacing, and the colour stage alone, kept from frame to
// frame or made anew for each (what a graph's making costs).
// Both conversions without the colour stage also with the scaler in slices on THREADS threads.
//   colour_cost CLIP [FRAMES [THREADS]]     prints milliseconds a frame for each step
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "cli/media_in/frame_converter.h"
#include "cli/media_in/video_decoder.h"

namespace {

using Clock = std::chrono::steady_clock;

double MsPerFrame(Clock::time_point since, std::size_t frames) {
  return std::chrono::duration<double, std::milli>(Clock::now() - since).count() /
         static_cast<double>(frames);
}

// Converts every frame with settings; the milliseconds a frame, or -1 when one failed.
double ConvertAll(const std::vector<cli::FramePtr>& frames, const cli::PictureLayout& layout,
                  const cli::ColourSettings& settings, headless::Depth depth = headless::Depth::k16,
                  int scaler_threads = 1) {
  cli::FrameConverter converter(layout, depth, settings);
  converter.set_scaler_threads(scaler_threads);
  const Clock::time_point start = Clock::now();
  for (const cli::FramePtr& frame : frames) {
    std::unique_ptr<headless::OwnedWorld> world;
    const cli::Status status = converter.Convert(*frame, &world);
    if (!status.ok()) {
      std::fprintf(stderr, "%s\n", status.message().c_str());
      return -1;
    }
  }
  return MsPerFrame(start, frames.size());
}

// Making the world a converted frame goes into (16-bit unless told), once a frame, and touching
// its pages: the part of a conversion that is neither scaler nor colour stage. The milliseconds
// a frame.
double WorldsAlone(std::size_t frames, const cli::PictureLayout& layout,
                   headless::Depth depth = headless::Depth::k16) {
  const cli::PixelPos size = layout.LayerSize();
  const Clock::time_point start = Clock::now();
  for (std::size_t i = 0; i < frames; ++i) {
    headless::OwnedWorld world(headless::WorldShape{size.x, size.y, depth});
    // A byte written on every 4 KiB page, as the conversion writes them all: fresh memory costs
    // its page faults at the first write, not when it is asked for.
    auto* first = world.At<unsigned char>(0, 0);
    const std::size_t bytes = static_cast<std::size_t>(size.x) * static_cast<std::size_t>(size.y) *
                              headless::BytesPerPixel(depth);
    for (std::size_t at = 0; at < bytes; at += 4096) first[at] = 1;
  }
  return MsPerFrame(start, frames);
}

// The colour stage alone on every frame: one stage for all, or a new one (a graph built) for
// each frame; the milliseconds a frame, or -1 when one failed.
double StageAll(const std::vector<cli::FramePtr>& frames, const cli::ColourSettings& settings,
                bool stage_per_frame) {
  auto stage = std::make_unique<cli::ColourStage>(settings);
  const Clock::time_point start = Clock::now();
  for (const cli::FramePtr& frame : frames) {
    if (stage_per_frame) stage = std::make_unique<cli::ColourStage>(settings);
    cli::FramePtr out;
    const cli::Status status = stage->Apply(*frame, &out);
    if (!status.ok()) {
      std::fprintf(stderr, "%s\n", status.message().c_str());
      return -1;
    }
  }
  return MsPerFrame(start, frames.size());
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: colour_cost CLIP [FRAMES [THREADS]]\n");
    return 2;
  }
  av_log_set_level(AV_LOG_FATAL);
  const int wanted = argc > 2 ? std::atoi(argv[2]) : 24;
  cli::DecoderOptions options;
  options.threads = 1;
  std::unique_ptr<cli::VideoDecoder> decoder;
  cli::Status status = cli::VideoDecoder::Open(argv[1], options, &decoder);
  if (!status.ok()) {
    std::fprintf(stderr, "%s\n", status.message().c_str());
    return 1;
  }
  std::vector<cli::FramePtr> frames;
  const Clock::time_point start = Clock::now();
  for (std::int64_t slot = 0; slot < decoder->info().frame_count && slot < wanted; ++slot) {
    cli::FramePtr frame;
    status = decoder->FrameAt(cli::FrameRequest::FollowedBy(slot, slot + 1), &frame);
    if (!status.ok()) break;
    frames.push_back(std::move(frame));
  }
  if (frames.empty()) {
    std::fprintf(stderr, "no frame decoded: %s\n", status.message().c_str());
    return 1;
  }
  const double decode = MsPerFrame(start, frames.size());
  const cli::StreamInfo& info = decoder->info();
  const cli::PictureLayout layout =
      cli::LayoutFor(info.width, info.height, info.sample_aspect, info.rotation);
  cli::ColourSettings keep;
  keep.hdr = cli::HdrHandling::kKeep;
  const double kept = ConvertAll(frames, layout, keep);
  const double mapped = ConvertAll(frames, layout, cli::ColourSettings{});
  if (kept < 0 || mapped < 0) return 1;
  std::printf("%dx%d, %zu frames, one thread, ms a frame:\n", info.width, info.height,
              frames.size());
  std::printf("  decode                 %8.2f\n", decode);
  std::printf("  convert, HDR kept      %8.2f\n", kept);
  std::printf("  convert, tone-mapped   %8.2f   (colour stage %.2f)\n", mapped, mapped - kept);
  std::printf("  the world alone        %8.2f   (in both conversions)\n",
              WorldsAlone(frames.size(), layout));
  const double eight = ConvertAll(frames, layout, keep, headless::Depth::k8);
  if (eight < 0) return 1;
  std::printf("  convert to 8 bits      %8.2f   (the world alone %.2f)\n", eight,
              WorldsAlone(frames.size(), layout, headless::Depth::k8));
  const int threads = argc > 3 ? std::atoi(argv[3]) : 3;
  const double sliced16 = ConvertAll(frames, layout, keep, headless::Depth::k16, threads);
  const double sliced8 = ConvertAll(frames, layout, keep, headless::Depth::k8, threads);
  if (sliced16 < 0 || sliced8 < 0) return 1;
  std::printf("  the same in slices on %d scaler threads: HDR kept %.2f, 8 bits %.2f\n", threads,
              sliced16, sliced8);
  const double stage = StageAll(frames, cli::ColourSettings{}, false);
  if (stage < 0) return 1;
  std::printf("  colour stage alone     %8.2f\n", stage);
  if (!cli::ColourOf(*frames.front()).interlaced) return 0;
  cli::ColourSettings woven;
  woven.deinterlace = cli::Deinterlacing::kOff;
  const double unwoven = ConvertAll(frames, layout, woven);
  const double fresh_stage = StageAll(frames, cli::ColourSettings{}, true);
  if (unwoven < 0 || fresh_stage < 0) return 1;
  std::printf("  convert, not deinterlaced %5.2f\n", unwoven);
  std::printf("  colour stage, new each frame %2.2f   (a graph made for each frame)\n",
              fresh_stage);
  return 0;
}
