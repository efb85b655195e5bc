// Keyframes of containers whose index does not list them (Matroska without cues, MPEG-TS): the
// same coded stream gives the same keyframes, the same frames and about the same decoding work
// in every container as in MP4, whose index lists every picture.
#include <gtest/gtest.h>

#include "cli/scheduling/frame_prefetcher.h"
#include "cli/scheduling/video_frame_source.h"
#include "tests/cli/support/frame_number.h"
#include "tests/cli/support/media.h"

namespace {

constexpr int kFrames = 96;

// A coded clip in MP4, then the same packets copied into other containers.
std::string Mp4Of(const std::string& name, const std::string& codec) {
  return cli_test::MakeMedia(name + ".mp4",
                             cli_test::CodedSource(64, 48, 24, kFrames) + " " + codec + " -an");
}
std::string CopyOf(const std::string& mp4, const std::string& name, const std::string& muxer) {
  if (mp4.empty()) return "";
  return cli_test::MakeMedia(name, "-i " + cli_test::Quote(mp4) + " -c copy " + muxer);
}

const std::string kH264 =
    "-c:v libx264 -crf 12 -pix_fmt yuv420p -x264-params keyint=8:min-keyint=8:scenecut=0:bframes=2";
// Open groups: the B-pictures after each keyframe in decoding order are shown before it and
// refer to the group before.
const std::string kMpeg2 = "-c:v mpeg2video -q:v 2 -g 8 -bf 2 -sc_threshold 1000000000";
const std::string kHevc =
    "-c:v libx265 -pix_fmt yuv420p -x265-params "
    "log-level=none:keyint=8:min-keyint=8:scenecut=0:bframes=2:open-gop=1";
const std::string kVp9 = "-c:v libvpx-vp9 -g 8 -keyint_min 8 -deadline realtime -b:v 200k";

struct ContainerCase {
  const char* label;
  std::string mp4;    // the stream as MP4
  std::string other;  // the same stream in another container
  // MP4 indexes decoding times, laid on the pictures' by one reordering delay: the keyframes'
  // slots it gives are exact only when every keyframe has the same delay (not so for MPEG-2's
  // open groups: the MP4 puts its keyframes two frames early, and its plan decodes more).
  bool mp4_slots_exact = true;
};

std::vector<ContainerCase> Cases() {
  const std::string h264 = Mp4Of("kt_h264", kH264), mpeg2 = Mp4Of("kt_mpeg2", kMpeg2),
                    hevc = Mp4Of("kt_hevc", kHevc), vp9 = Mp4Of("kt_vp9", kVp9);
  // -live 1 writes no cues: the demuxer's index holds the first keyframe alone.
  return {
      {"H.264 in Matroska without cues", h264, CopyOf(h264, "kt_h264.mkv", "-live 1")},
      {"H.264 in MPEG-TS", h264, CopyOf(h264, "kt_h264.ts", "-f mpegts")},
      {"MPEG-2, open groups, in MPEG-TS", mpeg2, CopyOf(mpeg2, "kt_mpeg2.ts", "-f mpegts"), false},
      {"HEVC, open groups, in MPEG-TS", hevc, CopyOf(hevc, "kt_hevc.ts", "-f mpegts")},
      {"HEVC, open groups, in Matroska without cues", hevc, CopyOf(hevc, "kt_hevc.mkv", "-live 1")},
      {"VP9 in WebM without cues", vp9, CopyOf(vp9, "kt_vp9.webm", "-live 1")},
      {"VP9 in WebM", vp9, CopyOf(vp9, "kt_vp9_cues.webm", "-f webm")},
  };
}

class KeyframeTableTest : public ::testing::Test {
 protected:
  void SetUp() override { av_log_set_level(AV_LOG_QUIET); }
};

std::unique_ptr<cli::VideoFrameSource> OpenSource(const std::string& path) {
  std::unique_ptr<cli::VideoFrameSource> source;
  const cli::Status status = cli::VideoFrameSource::Open(path, {}, headless::Depth::k8, &source);
  EXPECT_TRUE(status.ok()) << path << ": " << status.message();
  return source;
}

TEST_F(KeyframeTableTest, EveryContainerListsTheKeyframesOfItsMp4) {
  for (const ContainerCase& c : Cases()) {
    ASSERT_FALSE(c.mp4.empty() || c.other.empty()) << c.label;
    auto mp4 = OpenSource(c.mp4), other = OpenSource(c.other);
    ASSERT_TRUE(mp4 != nullptr && other != nullptr) << c.label;
    const std::vector<std::int64_t> keyframes = other->KeyframeSlots();
    EXPECT_GE(keyframes.size(), static_cast<std::size_t>(kFrames / 8)) << c.label;
    if (!c.mp4_slots_exact) continue;
    EXPECT_EQ(keyframes, mp4->KeyframeSlots()) << c.label;
    for (std::int64_t slot : {0, 7, 8, 41, 90, kFrames - 1})
      EXPECT_EQ(other->decoder().KeyframeSlotBefore(slot), mp4->decoder().KeyframeSlotBefore(slot))
          << c.label << ", slot " << slot;
  }
}

// A worker's one-thread decoder goes from one group's frames to a later group's: it seeks to
// the later group's keyframe rather than decode on through the groups between, also past the
// last keyframe a container's own index holds (a WebM's cues end at keyframe 88, before frame
// 95: the decoder went on from 41, judging by the distance its seeks had jumped).
TEST_F(KeyframeTableTest, AFrameOfALaterGroupIsDecodedFromItsOwnKeyframe) {
  for (const ContainerCase& c : Cases()) {
    ASSERT_FALSE(c.other.empty()) << c.label;
    cli::DecoderOptions options;
    options.threads = 1;
    std::unique_ptr<cli::VideoDecoder> decoder;
    ASSERT_TRUE(cli::VideoDecoder::Open(c.other, options, &decoder).ok()) << c.label;
    for (std::int64_t slot : {1, 90, 9, 41}) {
      cli::FramePtr frame;
      ASSERT_TRUE(decoder->FrameAt(cli::FrameRequest::Last(slot), &frame).ok()) << c.label;
    }
    const std::int64_t before = decoder->stats().frames_decoded;
    cli::FramePtr frame;
    EXPECT_TRUE(decoder->FrameAt(cli::FrameRequest::Last(kFrames - 1), &frame).ok()) << c.label;
    // From keyframe 88 (or the one before it, for an open group's leading pictures), and what
    // a decoder holds back.
    EXPECT_LE(decoder->stats().frames_decoded - before, 16 + 3) << c.label;
  }
}

// What a sheet's decoding does: the planned frames decoded ahead on two workers, one keyframe
// group a task. Returns the frames decoded, and the pictures in *worlds.
std::int64_t DecodePlan(const std::string& path, const std::vector<std::int64_t>& plan,
                        std::vector<std::shared_ptr<const headless::OwnedWorld>>* worlds) {
  auto source = OpenSource(path);
  if (source == nullptr) return -1;
  cli::PrefetchSetup setup;
  setup.cores = 2;
  setup.keyframe_of = [&source](std::int64_t index) {
    return source->decoder().KeyframeSlotBefore(index);
  };
  cli::FramePrefetcher prefetcher(path, source->decoder_options(), source->layout(),
                                  headless::Depth::k8, setup);
  prefetcher.Request(plan);
  worlds->clear();
  for (std::int64_t index : plan) {
    cli::Status status = cli::Status::Ok();
    std::shared_ptr<const headless::OwnedWorld> world;
    EXPECT_TRUE(prefetcher.Take(index, &status, &world)) << path << ", frame " << index;
    EXPECT_TRUE(status.ok()) << path << ", frame " << index << ": " << status.message();
    worlds->push_back(world);
  }
  return prefetcher.frames_decoded();
}

int CodeOf(const headless::OwnedWorld& world) {
  double distance = 0;
  const int code = cli_test::FrameOfColour(
      cli_test::MeanColour(cli_test::PictureOf(world), 8, 8, 56, 40, nullptr), &distance);
  return distance < 12 ? code : -1;
}

TEST_F(KeyframeTableTest, ThePlannedFramesCostWhatTheyCostInMp4AndComeOutTheSame) {
  // Frames on, after and just before keyframes (every 8): with open groups, 6 and 7 are
  // decoded after keyframe 8 yet shown before it, and belong to the group of keyframe 0.
  const std::vector<std::int64_t> plan{0, 6, 7, 9, 15, 16, 23, 30, 41, 47, 48, 62, 63, 70, 95};
  for (const ContainerCase& c : Cases()) {
    ASSERT_FALSE(c.mp4.empty() || c.other.empty()) << c.label;
    std::vector<std::shared_ptr<const headless::OwnedWorld>> from_mp4, from_other;
    const std::int64_t mp4_decoded = DecodePlan(c.mp4, plan, &from_mp4);
    const std::int64_t other_decoded = DecodePlan(c.other, plan, &from_other);
    ASSERT_EQ(from_other.size(), plan.size()) << c.label;
    for (std::size_t i = 0; i < plan.size(); ++i) {
      ASSERT_TRUE(from_mp4[i] != nullptr && from_other[i] != nullptr) << c.label;
      EXPECT_EQ(CodeOf(*from_other[i]), plan[i] % cli_test::kCodedFrames)
          << c.label << ", frame " << plan[i];
      EXPECT_EQ(from_other[i]->PixelBytes(), from_mp4[i]->PixelBytes())
          << c.label << ", frame " << plan[i];
    }
    EXPECT_GT(mp4_decoded, 0) << c.label;
    EXPECT_LE(other_decoded, mp4_decoded + 3)
        << c.label << ": " << other_decoded << " frames decoded against " << mp4_decoded;
    if (c.mp4_slots_exact) {
      EXPECT_GE(other_decoded, mp4_decoded - 3) << c.label;
    }
  }
}

}  // namespace
