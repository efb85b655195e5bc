// A clip's timeline is what a player shows: an edit list's hidden frames are not part of it,
// a file cut short ends where its data ends, and damaged frames are reported or, when asked
// for, replaced by the nearest good frame before them.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <numeric>
#include <random>

#include "cli/media_in/video_decoder.h"
#include "tests/cli/support/decoded_frame.h"
#include "tests/cli/support/hostile_media.h"
#include "tests/cli/support/media.h"

namespace {

using cli::DecoderOptions;
using cli::FramePtr;
using cli::VideoDecoder;

using cli_test::CodeOfFrame;

std::unique_ptr<VideoDecoder> OpenOrFail(const std::string& path, DecoderOptions options = {}) {
  std::unique_ptr<VideoDecoder> decoder;
  const cli::Status status = VideoDecoder::Open(path, options, &decoder);
  EXPECT_TRUE(status.ok()) << path << ": " << status.message();
  return decoder;
}

// Every slot, in a shuffled order, shows the frame ffmpeg presents at that place.
void ExpectPresentedFrames(const std::string& path, const std::string& label) {
  const std::vector<int> presented = cli_test::PresentedCodes(path);
  ASSERT_FALSE(presented.empty()) << label;
  auto decoder = OpenOrFail(path);
  ASSERT_NE(decoder, nullptr) << label;
  ASSERT_EQ(decoder->info().frame_count, static_cast<std::int64_t>(presented.size())) << label;
  std::vector<std::int64_t> order(presented.size());
  std::iota(order.begin(), order.end(), 0);
  std::shuffle(order.begin(), order.end(), std::mt19937(11));
  order.insert(order.begin(), 0);
  for (std::int64_t slot : order) {
    FramePtr frame;
    const cli::Status status = decoder->FrameAt(slot, &frame);
    ASSERT_TRUE(status.ok()) << label << ", slot " << slot << ": " << status.message();
    EXPECT_EQ(CodeOfFrame(*frame), presented[static_cast<std::size_t>(slot)])
        << label << ", slot " << slot;
  }
}

class VideoTimelineTest : public ::testing::Test {
 protected:
  void SetUp() override { av_log_set_level(AV_LOG_QUIET); }
};

TEST_F(VideoTimelineTest, AnEditListHidesTheFramesBeforeItsStart) {
  const struct {
    const char* label;
    std::string (*make)();
  } cases[] = {
      {"edit starts mid-group", cli_test::MidGopCut},
      {"edit drops the first frames of a B-frame stream", cli_test::BFrameCut},
      {"edit after an audio priming offset", cli_test::PrimedAudioCut},
  };
  for (const auto& c : cases) {
    const std::string path = c.make();
    ASSERT_FALSE(path.empty()) << c.label;
    ExpectPresentedFrames(path, c.label);
  }
}

TEST_F(VideoTimelineTest, AFileCutShortEndsWhereItsDataEnds) {
  for (std::string (*make)() : {cli_test::TruncatedMatroska, cli_test::TruncatedMp4}) {
    const std::string path = make();
    ASSERT_FALSE(path.empty());
    auto decoder = OpenOrFail(path);
    ASSERT_NE(decoder, nullptr);
    EXPECT_EQ(decoder->info().header_frame_count, 96) << path;
    // The clip ends within a few frames of what ffmpeg still shows of it (which may include a
    // frame it decoded from an incomplete packet), and every frame in it is its own.
    const auto presented = static_cast<std::int64_t>(cli_test::PresentedCodes(path).size());
    EXPECT_LE(decoder->info().frame_count, presented) << path;
    EXPECT_GE(decoder->info().frame_count, presented - 3) << path;
    for (std::int64_t slot = decoder->info().frame_count - 1; slot >= 0; slot -= 5) {
      FramePtr frame;
      const cli::Status status = decoder->FrameAt(slot, &frame);
      ASSERT_TRUE(status.ok()) << path << ", slot " << slot << ": " << status.message();
      EXPECT_EQ(CodeOfFrame(*frame), slot % cli_test::kCodedFrames) << path << ", slot " << slot;
    }
    FramePtr last;
    ASSERT_TRUE(decoder->FrameAt(decoder->info().frame_count - 1, &last).ok()) << path;
    EXPECT_EQ(CodeOfFrame(*last), (decoder->info().frame_count - 1) % cli_test::kCodedFrames)
        << path;
  }
}

TEST_F(VideoTimelineTest, ADamagedFrameGivesWayToTheNearestEarlierGoodOne) {
  const std::string damaged =
      cli_test::DamagedCopy(cli_test::ShortGopClip(), "damaged_mid.mp4", 0.5, 600);
  auto decoder = OpenOrFail(damaged);
  ASSERT_NE(decoder, nullptr);
  std::vector<bool> good(static_cast<std::size_t>(decoder->info().frame_count));
  for (std::int64_t i = 0; i < decoder->info().frame_count; ++i) {
    FramePtr frame;
    good[static_cast<std::size_t>(i)] = decoder->FrameAt(i, &frame).ok();
  }
  int replaced = 0;
  for (std::int64_t i = decoder->info().frame_count - 1; i >= 0; --i) {
    if (good[static_cast<std::size_t>(i)]) continue;
    std::int64_t expected = i;
    while (expected >= 0 && !good[static_cast<std::size_t>(expected)]) --expected;
    FramePtr frame;
    std::int64_t slot = -1;
    const cli::Status status = decoder->NearestCleanFrame(i, &frame, &slot);
    ASSERT_TRUE(status.ok()) << i << ": " << status.message();
    EXPECT_EQ(slot, expected) << "frame " << i;
    EXPECT_EQ(CodeOfFrame(*frame), expected % cli_test::kCodedFrames) << "frame " << i;
    ++replaced;
  }
  EXPECT_GT(replaced, 0) << "the damage hit no frame";
  // The decoder goes on serving exact frames afterwards.
  FramePtr frame;
  ASSERT_TRUE(decoder->FrameAt(3, &frame).ok());
  EXPECT_EQ(CodeOfFrame(*frame), 3);
}

}  // namespace

namespace {

// The clip's first keyframe does not decode: the frames of its group are damaged, none is shown
// as the next group's first frame, and each gives way to that frame, the first clean one.
TEST_F(VideoTimelineTest, AFirstKeyframeThatDoesNotDecodeGivesWayToTheFirstCleanFrame) {
  const std::string path = cli_test::DamagedFirstKeyframe();
  ASSERT_FALSE(path.empty());
  for (int threads : {1, 4}) {
    DecoderOptions options;
    options.threads = threads;
    auto decoder = OpenOrFail(path, options);
    ASSERT_NE(decoder, nullptr);
    for (std::int64_t slot : {0, 3, 7}) {
      FramePtr frame;
      const cli::Status status = decoder->FrameAt(slot, &frame);
      EXPECT_FALSE(status.ok()) << threads << " threads, frame " << slot;
      EXPECT_NE(status.message().find("frame " + std::to_string(slot) + " "), std::string::npos)
          << status.message();
      std::int64_t stand_in = -1;
      ASSERT_TRUE(decoder->NearestCleanFrame(slot, &frame, &stand_in).ok()) << slot;
      EXPECT_EQ(stand_in, 8) << threads << " threads, frame " << slot;
      EXPECT_EQ(CodeOfFrame(*frame), 8) << threads << " threads, frame " << slot;
    }
    FramePtr frame;
    ASSERT_TRUE(decoder->FrameAt(9, &frame).ok()) << "the next group is whole";
    EXPECT_EQ(CodeOfFrame(*frame), 9);
  }
}

// The bytes of a decoded picture's planes, row by row (without the rows' padding).
std::string PictureBytes(const AVFrame& frame) {
  std::string bytes;
  const AVPixFmtDescriptor* format = av_pix_fmt_desc_get(static_cast<AVPixelFormat>(frame.format));
  for (int plane = 0; plane < 4 && frame.data[plane] != nullptr; ++plane) {
    const int shift_y = plane == 1 || plane == 2 ? format->log2_chroma_h : 0;
    const int rows = AV_CEIL_RSHIFT(frame.height, shift_y);
    const int row_bytes =
        av_image_get_linesize(static_cast<AVPixelFormat>(frame.format), frame.width, plane);
    for (int y = 0; y < rows; ++y)
      bytes.append(reinterpret_cast<const char*>(frame.data[plane] + y * frame.linesize[plane]),
                   static_cast<std::size_t>(row_bytes));
  }
  return bytes;
}

// What one decoder made of a damaged clip: which slots failed, and for each what stood in.
struct DamageSeen {
  std::vector<std::int64_t> failed;
  std::vector<std::int64_t> stand_ins;
  std::vector<std::string> stand_in_pictures;
  std::vector<std::string> clean_pictures;  // of every slot that did not fail
};

DamageSeen SeenWith(const std::string& path, int threads, const std::vector<std::int64_t>& order) {
  DecoderOptions options;
  options.threads = threads;
  DamageSeen seen;
  auto decoder = OpenOrFail(path, options);
  if (decoder == nullptr) return seen;
  std::map<std::int64_t, std::string> clean;
  for (std::int64_t slot : order) {
    FramePtr frame;
    if (decoder->FrameAt(slot, &frame).ok()) {
      clean[slot] = PictureBytes(*frame);
    } else {
      seen.failed.push_back(slot);
    }
  }
  std::sort(seen.failed.begin(), seen.failed.end());
  for (std::int64_t slot : seen.failed) {
    FramePtr frame;
    std::int64_t stand_in = -1;
    const cli::Status status = decoder->NearestCleanFrame(slot, &frame, &stand_in);
    EXPECT_TRUE(status.ok()) << slot << ": " << status.message();
    seen.stand_ins.push_back(stand_in);
    seen.stand_in_pictures.push_back(status.ok() ? PictureBytes(*frame) : "");
  }
  for (const auto& [slot, picture] : clean) seen.clean_pictures.push_back(picture);
  return seen;
}

// Frame threads spread a damaged picture's concealment and error flags differently on every
// run: the frames called damaged, what stands in for them, and every picture handed out as
// clean are the same on one thread and on many, in any order of requests.
TEST_F(VideoTimelineTest, DamageIsJudgedAlikeOnOneThreadAndOnMany) {
  const struct {
    std::string path;
    std::int64_t frames;
  } clips[] = {{cli_test::BitFlippedClip(), 250},
               {cli_test::BitFlippedOpenGroupsClip(), 200},
               {cli_test::BitFlippedTransportStream(), 250},
               {cli_test::BitFlippedHashedHevcClip(), 250},
               {cli_test::BitFlippedHashedHevcClipFrom(45), 250},
               {cli_test::BitFlippedHashedHevcClipFrom(75), 250}};
  for (const auto& clip : clips) {
    ASSERT_FALSE(clip.path.empty());
    std::vector<std::int64_t> every(static_cast<std::size_t>(clip.frames));
    std::iota(every.begin(), every.end(), 0);
    std::vector<std::int64_t> shuffled = every;
    std::shuffle(shuffled.begin(), shuffled.end(), std::mt19937(5));
    const DamageSeen one = SeenWith(clip.path, 1, every);
    ASSERT_GT(one.failed.size(), 10u) << clip.path << ": the damage spreads";
    EXPECT_LT(one.failed.size(), static_cast<std::size_t>(clip.frames) * 4 / 5) << clip.path;
    for (std::size_t i = 0; i < one.failed.size(); ++i)
      EXPECT_LT(one.stand_ins[i], one.failed[i]) << "a damaged frame stands in for itself";
    for (int threads : {2, 4, 8}) {
      for (const auto* order : {&every, &shuffled}) {
        const DamageSeen many = SeenWith(clip.path, threads, *order);
        const std::string label = clip.path + ", " + std::to_string(threads) + " threads";
        EXPECT_EQ(many.failed, one.failed) << label;
        EXPECT_EQ(many.stand_ins, one.stand_ins) << label;
        EXPECT_TRUE(many.stand_in_pictures == one.stand_in_pictures) << label;
        EXPECT_TRUE(many.clean_pictures == one.clean_pictures) << label;
      }
    }
  }
}

}  // namespace
