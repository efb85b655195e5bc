// The decode floor of a sheet: the least decoding its exact frames need, timed alone. The frames
// of the sheet's plan are grouped by keyframe and each group is decoded once, forward, by one of
// as many single-threaded decoders as there are usable cores, with the pictures no later picture
// refers to skipped; nothing is converted, drawn or written.
//   decode_floor CLIP SPLIT            prints seconds and frames decoded
//   decode_floor CLIP SPLIT --plan     prints the plan's frame indices, one a line
//   decode_floor CLIP SPLIT --md5      decodes as above and prints each planned frame's index
//                                      and the MD5 of its picture as ffmpeg's framemd5 hashes it
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "cli/base/usable_cores.h"
#include "cli/effect/planned_frames.h"
#include "cli/scheduling/video_frame_source.h"
#include "params/param_ids.h"

extern "C" {
#include <libavutil/md5.h>
}

namespace {

// The picture's planes packed without padding, hashed: what ffmpeg -f framemd5 prints.
std::string PictureMd5(const AVFrame& frame) {
  const auto format = static_cast<AVPixelFormat>(frame.format);
  const int size = av_image_get_buffer_size(format, frame.width, frame.height, 1);
  if (size <= 0) return "?";
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
  av_image_copy_to_buffer(bytes.data(), size, frame.data, frame.linesize, format, frame.width,
                          frame.height, 1);
  std::uint8_t sum[16];
  av_md5_sum(sum, bytes.data(), size);
  char text[33];
  for (int i = 0; i < 16; ++i) std::snprintf(text + 2 * i, 3, "%02x", sum[i]);
  return text;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: decode_floor CLIP SPLIT [--plan]\n");
    return 2;
  }
  av_log_set_level(AV_LOG_FATAL);
  const std::string clip = argv[1];
  std::unique_ptr<cli::VideoFrameSource> source;
  cli::Status status = cli::VideoFrameSource::Open(clip, {}, headless::Depth::k8, &source);
  if (!status.ok()) {
    std::fprintf(stderr, "%s\n", status.message().c_str());
    return 1;
  }
  cli::EffectControls controls;
  controls.split = std::atoi(argv[2]);
  controls.start = velm::kStartDefault;
  controls.end = velm::kEndDefault;
  std::vector<std::int64_t> frames = cli::PlanFrames(controls, source->timing(), 0).InOrderOfUse();
  std::sort(frames.begin(), frames.end());
  frames.erase(std::unique(frames.begin(), frames.end()), frames.end());
  if (argc > 3 && std::string(argv[3]) == "--plan") {
    for (std::int64_t f : frames) std::printf("%lld\n", static_cast<long long>(f));
    return 0;
  }
  const bool md5 = argc > 3 && std::string(argv[3]) == "--md5";
  std::mutex md5_mutex;
  std::map<std::int64_t, std::string> md5s;
  std::map<std::int64_t, std::vector<std::int64_t>> groups;
  for (std::int64_t f : frames) groups[source->decoder().KeyframeSlotBefore(f)].push_back(f);
  std::vector<std::vector<std::int64_t>> tasks;
  for (auto& [key, targets] : groups) tasks.push_back(targets);

  const auto start = std::chrono::steady_clock::now();
  std::atomic<std::size_t> next{0};
  std::atomic<long long> decoded{0};
  std::atomic<bool> failed{false};
  // The decoders open the way the renderer's do, on what the first open found out.
  std::shared_ptr<const cli::KnownStream> known;
  if (!source->decoder().Known(&known).ok()) return 1;
  std::vector<std::thread> threads;
  const int cores = std::min<int>(cli::UsableCores(), static_cast<int>(tasks.size()));
  for (int t = 0; t < cores; ++t) {
    threads.emplace_back([&] {
      cli::DecoderOptions options;
      options.threads = 1;
      options.known = known;
      std::unique_ptr<cli::VideoDecoder> decoder;
      if (!cli::VideoDecoder::Open(clip, options, &decoder).ok()) {
        failed = true;
        return;
      }
      for (std::size_t i; (i = next++) < tasks.size();) {
        for (std::size_t k = 0; k < tasks[i].size(); ++k) {
          const cli::FrameRequest request =
              k + 1 < tasks[i].size() ? cli::FrameRequest::FollowedBy(tasks[i][k], tasks[i][k + 1])
                                      : cli::FrameRequest::Last(tasks[i][k]);
          cli::FramePtr frame;
          if (!decoder->FrameAt(request, &frame).ok()) failed = true;
          if (md5 && frame != nullptr) {
            const std::string sum = PictureMd5(*frame);
            std::lock_guard<std::mutex> lock(md5_mutex);
            md5s[tasks[i][k]] = sum;
          }
        }
      }
      decoded += decoder->stats().frames_decoded;
    });
  }
  for (std::thread& t : threads) t.join();
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  for (const auto& [index, sum] : md5s)
    std::printf("%lld %s\n", static_cast<long long>(index), sum.c_str());
  if (md5) return failed ? 1 : 0;
  std::printf(
      "%.3f s, %lld frames decoded for %zu planned frames in %zu keyframe groups on %d decoders\n",
      seconds, decoded.load(), frames.size(), tasks.size(), cores);
  return failed ? 1 : 0;
}
