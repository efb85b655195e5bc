// A clip's timeline is what a player shows: an edit list's hidden frames are not part of it,
// a file cut short ends where its data ends, and damaged frames are reported or, when asked
// for, replaced by the nearest good frame before them.
#include <gtest/gtest.h>

#include <algorithm>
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
