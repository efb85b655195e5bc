// Videos of sheets, read back by FFmpeg: one frame per sheet in order, alpha kept by FFV1,
// colours close after H.264.
#include <gtest/gtest.h>

#include "cli/base/channel_scale.h"
#include "cli/media_out/video_writer.h"
#include "tests/cli/support/media.h"

namespace {

class VideoWriterTest : public ::testing::Test {
 protected:
  void SetUp() override { av_log_set_level(AV_LOG_QUIET); }
};

// Sheet k of a video: the coded colour of frame k on the left half, transparent on the right.
std::unique_ptr<headless::OwnedWorld> Sheet(int k, headless::Depth depth, A_long width,
                                            A_long height) {
  // Only the left half is written below; the right half keeps the new world's initial pixels,
  // which the tests expect to be transparent.
  auto w = std::make_unique<headless::OwnedWorld>(headless::WorldShape{width, height, depth});
  const cli_test::Rgb c = cli_test::CodeOf(k);
  for (A_long y = 0; y < height; ++y) {
    for (A_long x = 0; x < width / 2; ++x) {
      if (depth == headless::Depth::k8) {
        *w->At<PF_Pixel>(x, y) = PF_Pixel{255, A_u_char(c.r), A_u_char(c.g), A_u_char(c.b)};
      } else {
        // Scales 0-255 to the 16-bit range, adding 0.5 so that the cast rounds to nearest instead
        // of down; 255 lands on kMax16 itself.
        const auto s = [](double v) {
          return static_cast<A_u_short>(v / 255.0 * cli::kMax16 + 0.5);
        };
        *w->At<PF_Pixel16>(x, y) = PF_Pixel16{A_u_short(cli::kMax16), s(c.r), s(c.g), s(c.b)};
      }
    }
  }
  return w;
}

TEST_F(VideoWriterTest, EverySheetBecomesOneFrameInOrder) {
  // The FFV1 cases need room for little more than rounding, while H.264 is lossy and gets 6. The
  // 33x17 case has two odd sides, which chroma stored at half size cannot divide evenly.
  const struct {
    const char* name;
    headless::Depth depth;
    A_long width, height;
    bool alpha;
    double tolerance;  // 0-255 units
  } cases[] = {
      {"lossless8.mkv", headless::Depth::k8, 32, 16, true, 1.5},
      {"lossless16.mkv", headless::Depth::k16, 32, 16, true, 1.5},
      {"odd_size.mp4", headless::Depth::k8, 33, 17, false, 6},
      {"even_size.mov", headless::Depth::k8, 32, 16, false, 6},
  };
  for (const auto& c : cases) {
    const std::string path = cli_test::WorkDir() + "/" + c.name;
    std::unique_ptr<cli::VideoWriter> writer;
    cli::Status status =
        cli::VideoWriter::Open(path, path, c.width, c.height, {24, 1}, c.depth, &writer);
    ASSERT_TRUE(status.ok()) << c.name << ": " << status.message();
    for (int k = 0; k < 5; ++k)
      ASSERT_TRUE(writer->Write(*Sheet(k * 7, c.depth, c.width, c.height)).ok()) << c.name;
    // Finish has to come before the file is read back, since the writer is still alive at that
    // point and its destructor has not run.
    ASSERT_TRUE(writer->Finish().ok()) << c.name;
    const auto frames = cli_test::DecodeFrames(path);
    ASSERT_EQ(frames.size(), 5u) << c.name;
    // Sheets carry codes 0, 7, 14, 21 and 28, so a lost, repeated or swapped frame shows up as a
    // wrong colour at its place.
    for (int k = 0; k < 5; ++k) {
      double alpha = 0, right_alpha = 0;
      // Two pixels are left out on every side, so that blending across the middle edge does not
      // count. At width 33 the halves meet at column 16, and the bounds are 2 to 14 and 18 to 31.
      const cli_test::Rgb left =
          cli_test::MeanColour(frames[k], 2, 2, c.width / 2 - 2, c.height - 2, &alpha);
      cli_test::MeanColour(frames[k], c.width / 2 + 2, 2, c.width - 2, c.height - 2, &right_alpha);
      const cli_test::Rgb want = cli_test::CodeOf(k * 7);
      EXPECT_NEAR(left.r, want.r, c.tolerance) << c.name << " frame " << k;
      EXPECT_NEAR(left.g, want.g, c.tolerance) << c.name << " frame " << k;
      EXPECT_NEAR(left.b, want.b, c.tolerance) << c.name << " frame " << k;
      EXPECT_NEAR(alpha, 1.0, 1e-3) << c.name;
      // Where alpha is not stored, the transparent half reads back as opaque. Its colour is not
      // checked.
      EXPECT_NEAR(right_alpha, c.alpha ? 0.0 : 1.0, 1e-3)
          << c.name << ": alpha kept only where the codec has it";
    }
  }
}

TEST_F(VideoWriterTest, ContainersWithoutAnEncoderHereAreRefusedByName) {
  std::unique_ptr<cli::VideoWriter> writer;
  const std::string path = cli_test::WorkDir() + "/sheet.webm";
  const cli::Status status =
      cli::VideoWriter::Open(path, path, 8, 8, {24, 1}, headless::Depth::k8, &writer);
  // The check is on the message, because it has to tell the user which file names would work
  // instead.
  EXPECT_NE(
      status.message().find("name it .mkv (FFV1, lossless with alpha) or .mp4 or .mov (H.264)"),
      std::string::npos)
      << status.message();
}

}  // namespace
