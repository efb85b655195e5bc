// Decoded frames as host worlds: each depth's scale and channel order, an upright picture for
// a rotated stream, square pixels for a non-square stream, and a file name in any script.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

#include "cli/base/channel_scale.h"
#include "cli/media_in/frame_converter.h"
#include "cli/scheduling/video_frame_source.h"
#include "headless/block_means.h"
#include "tests/cli/support/frame_number.h"
#include "tests/cli/support/media.h"

namespace {

// A failure to open is recorded but does not stop the test, because a function that returns a
// value cannot use ASSERT. Each caller therefore checks the pointer for null before using it.
std::unique_ptr<cli::VideoFrameSource> Open(const std::string& path, headless::Depth depth) {
  std::unique_ptr<cli::VideoFrameSource> source;
  const cli::Status status = cli::VideoFrameSource::Open(path, {}, depth, &source);
  EXPECT_TRUE(status.ok()) << status.message();
  return source;
}

class VideoFrameSourceTest : public ::testing::Test {
 protected:
  // FFmpeg's log level is global to the process, so it is set again before each test rather than
  // kept in the fixture.
  void SetUp() override { av_log_set_level(AV_LOG_QUIET); }
};

TEST_F(VideoFrameSourceTest, EachDepthCarriesTheColourInItsOwnScale) {
  // One tolerance serves all depths because colours are compared in 0-255 units after PictureOf,
  // not in the depth's own scale. The full value only tells the depths apart in a failure message.
  const struct {
    headless::Depth depth;
    double full;       // the channel value of 1.0
    double tolerance;  // in 0-255 units
  } depths[] = {{headless::Depth::k8, 255.0, 4},
                {headless::Depth::k16, cli::kMax16, 4},
                {headless::Depth::kFloat, 1.0, 4}};
  for (const std::string& path : {cli_test::LongGopClip(), cli_test::TenBitClip()}) {
    for (const auto& d : depths) {
      auto source = Open(path, d.depth);
      ASSERT_NE(source, nullptr);
      for (std::int64_t i : {0, 13, 31}) {
        std::shared_ptr<const headless::OwnedWorld> world;
        ASSERT_TRUE(source->Frame(i, &world).ok());
        const cli_test::Picture p = cli_test::PictureOf(*world);
        double alpha = 0;
        // The four numbers are the left, top, right and bottom bounds of the area averaged, which
        // starts 8 pixels in to keep the picture's edges out of the mean.
        const cli_test::Rgb mean = cli_test::MeanColour(p, 8, 8, 56, 40, &alpha);
        const cli_test::Rgb code = cli_test::CodeOf(static_cast<int>(i));
        EXPECT_NEAR(mean.r, code.r, d.tolerance) << path << " frame " << i << " depth " << d.full;
        EXPECT_NEAR(mean.g, code.g, d.tolerance) << path << " frame " << i << " depth " << d.full;
        EXPECT_NEAR(mean.b, code.b, d.tolerance) << path << " frame " << i << " depth " << d.full;
        // Alpha gets no tolerance, unlike the colours: it does not come through the lossy codec,
        // so an opaque frame must have exactly full alpha at every depth.
        EXPECT_EQ(alpha, 1.0);
      }
    }
  }
}

// A frame decoded on the caller's thread, not ahead, is prepared as frames decoded ahead are.
TEST_F(VideoFrameSourceTest, AFrameNotDecodedAheadIsPreparedToo) {
  auto source = Open(cli_test::ShortGopClip(), headless::Depth::k8);
  ASSERT_NE(source, nullptr);
  // The hook is installed before the first request, so that frame 0 goes through it as well.
  source->set_prepare(
      [](headless::OwnedWorld& world) {
        world.set_block_means(headless::BlockMeans::Of(*world.world(), world.shape().depth, 4));
      },
      0);
  for (std::int64_t i : {0, 21}) {
    std::shared_ptr<const headless::OwnedWorld> world;
    ASSERT_TRUE(source->Frame(i, &world).ok());
    ASSERT_NE(world->block_means(), nullptr) << "frame " << i;
    // Comparing addresses shows that the means were taken from the pixels of the very world that
    // carries them. Means made from another buffer would fail even if the colours were equal.
    EXPECT_EQ(world->block_means()->source(), world->world()->data) << "frame " << i;
  }
  std::shared_ptr<const headless::OwnedWorld> clean;
  std::int64_t found = -1;
  // Asking for a good frame is a second way to get a world out of the source, and it has to run
  // the same hook as Frame.
  ASSERT_TRUE(source->GoodFrameBefore(21, &clean, &found).ok());
  EXPECT_NE(clean->block_means(), nullptr);
}

TEST_F(VideoFrameSourceTest, EightBitWorldsAreAlphaRedGreenBlue) {
  auto source = Open(cli_test::LongGopClip(), headless::Depth::k8);
  ASSERT_NE(source, nullptr);
  std::shared_ptr<const headless::OwnedWorld> world;
  ASSERT_TRUE(source->Frame(3, &world).ok());  // code (220, 40, 40)
  // The pixel is read as plain bytes, not through PF_Pixel's named fields, so the order in memory
  // is what gets tested. Red differs from blue in this code: a red-blue swap would put 40 in byte
  // 1, and alpha stored last would put 220 in byte 0.
  const auto* bytes = world->At<std::uint8_t>(32, 24);
  EXPECT_EQ(bytes[0], 255);
  EXPECT_NEAR(bytes[1], 220, 4);
  EXPECT_NEAR(bytes[2], 40, 4);
  EXPECT_NEAR(bytes[3], 40, 4);
}

// A blue picture with a red block in its top-left corner, to see where a turn puts it.
std::string MarkerClip() {
  // The yuv444p format keeps colour at full resolution, so the block's edges are not smeared by
  // chroma subsampling. As the block touches one corner only, each turn moves it to a different
  // corner.
  return cli_test::MakeMedia(
      "marker.mp4",
      "-f lavfi -i \"color=blue:s=64x48:r=24:d=0.5,drawbox=x=0:y=0:w=16:h=12:color=red:t=fill\" "
      "-c:v libx264 -pix_fmt yuv444p -crf 10");
}

TEST_F(VideoFrameSourceTest, ARotatedStreamComesOutUprightAsFfmpegShowsIt) {
  const std::string marker = MarkerClip();
  ASSERT_FALSE(marker.empty());
  for (int degrees : {90, 180, 270}) {
    // The stream is copied, not encoded again, so the rotated clips differ from the marker in
    // their metadata and not in their compressed pictures.
    const std::string rotated =
        cli_test::MakeMedia("rotated_" + std::to_string(degrees) + ".mp4",
                            "-i " + cli_test::Quote(marker) +
                                " -c copy -metadata:s:v:0 rotate=" + std::to_string(degrees));
    ASSERT_FALSE(rotated.empty());
    const std::vector<cli_test::Picture> expected =
        cli_test::DecodeFrames(rotated);  // ffmpeg turns it
    ASSERT_FALSE(expected.empty());
    auto source = Open(rotated, headless::Depth::k8);
    ASSERT_NE(source, nullptr);
    // Sizes are asserted before any pixel is compared, since the loop below indexes ffmpeg's
    // picture by the length of ours. A quarter turn makes 64x48 into 48x64.
    ASSERT_EQ(source->width(), expected[0].width) << degrees;
    ASSERT_EQ(source->height(), expected[0].height) << degrees;
    std::shared_ptr<const headless::OwnedWorld> world;
    ASSERT_TRUE(source->Frame(0, &world).ok());
    const cli_test::Picture ours = cli_test::PictureOf(*world);
    // This counts channel values, not pixels. At four values a pixel, 64x48 gives 12288, so at
    // most 121 may be off by more than 0.1, which leaves room for small differences in colour
    // conversion but not for a misplaced block.
    int differing = 0;
    for (std::size_t i = 0; i < ours.rgba.size(); ++i)
      differing += std::fabs(ours.rgba[i] - expected[0].rgba[i]) > 0.1;
    EXPECT_LT(differing, static_cast<int>(ours.rgba.size() / 100)) << degrees << " degrees";
  }
}

TEST_F(VideoFrameSourceTest, NonSquarePixelsAreWidenedToSquareOnes) {
  const std::string wide = cli_test::MakeMedia(
      "wide_pixels.mkv",
      "-f lavfi -i "
      "\"color=blue:s=64x48:r=24:d=0.5,drawbox=x=0:y=0:w=16:h=12:color=red:t=fill,setsar=2\" "
      "-c:v libx264 -pix_fmt yuv444p -crf 10");
  ASSERT_FALSE(wide.empty());
  auto source = Open(wide, headless::Depth::k8);
  ASSERT_NE(source, nullptr);
  // With setsar=2 each stored pixel is shown twice as wide as it is high, so 64 columns become 128
  // while the 48 rows stay.
  EXPECT_EQ(source->width(), 128);
  EXPECT_EQ(source->height(), 48);
  std::shared_ptr<const headless::OwnedWorld> world;
  ASSERT_TRUE(source->Frame(0, &world).ok());
  // The red block, 16 stored pixels wide, is now 32 square ones.
  EXPECT_GT(world->At<PF_Pixel>(28, 6)->red, 200);
  // The two samples lie 4 pixels either side of the widened edge at x = 32. Column 28 comes from
  // stored column 14, inside the block, and column 36 from stored column 18, outside it.
  EXPECT_LT(world->At<PF_Pixel>(36, 6)->red, 60);
}

TEST_F(VideoFrameSourceTest, FileNamesInAnyScriptOpen) {
  const std::string clip = cli_test::LongGopClip();
  ASSERT_FALSE(clip.empty());
  const std::string named = cli_test::WorkDir() + "/clip été 日本語 ①.mp4";
  // Without overwrite_existing, a copy left in the work directory by an earlier run would make
  // copy_file throw.
  std::filesystem::copy_file(clip, named, std::filesystem::copy_options::overwrite_existing);
  auto source = Open(named, headless::Depth::k8);
  ASSERT_NE(source, nullptr);
  std::shared_ptr<const headless::OwnedWorld> world;
  ASSERT_TRUE(source->Frame(5, &world).ok());
  const cli_test::Picture p = cli_test::PictureOf(*world);
  double distance = 0;
  // Mapping the mean colour back to its frame number proves that the right picture was decoded,
  // not merely that the file opened.
  EXPECT_EQ(cli_test::FrameOfColour(cli_test::MeanColour(p, 8, 8, 56, 40, nullptr), &distance), 5);
  EXPECT_EQ(source->name(), named);
}

// An HDR stream's decoder holds a colour graph's bytes in the memory budget beside its pictures
// and its converter's copy, whatever the frames converted, and lets them go with the clip; an
// SDR stream's holds no graph.
TEST_F(VideoFrameSourceTest, AnHdrDecoderHoldsItsColourGraphInTheBudget) {
  const std::string pq = cli_test::MakeMedia(
      "pq_budget.mkv",
      "-f lavfi -i testsrc2=s=64x48:r=24:d=0.5 -pix_fmt yuv420p10le -c:v libx265 "
      "-x265-params log-level=error -color_primaries bt2020 -color_trc smpte2084 "
      "-colorspace bt2020nc");
  ASSERT_FALSE(pq.empty());
  struct Case {
    const std::string* clip;
    bool graph;
  };
  const std::string sdr = cli_test::TenBitClip();
  for (const Case c : {Case{&pq, true}, Case{&sdr, false}}) {
    cli::MemoryBudget budget;
    {
      std::unique_ptr<cli::VideoFrameSource> source;
      ASSERT_TRUE(cli::VideoFrameSource::Open(*c.clip, {}, headless::Depth::k16, &source).ok());
      source->set_budget(&budget);
      const cli::StreamInfo& info = source->decoder().info();
      // The expected charge is eight decoded pictures, the converter's copy at 16 bits and, for
      // the PQ clip only, the colour graph.
      const std::size_t held =
          cli::DecodedPictureBytes(info) * 8 + (c.graph ? cli::ColourGraphBytes(info) : 0) +
          cli::FrameConverter::CopyBytes(source->layout(), headless::Depth::k16);
      // The whole amount is due as soon as the budget is set, before any frame is requested. The
      // requests below, which include a step back from 5 to 2, must not change it.
      EXPECT_EQ(budget.used(), held) << *c.clip;
      std::shared_ptr<const headless::OwnedWorld> world;
      for (std::int64_t index : {0, 5, 2}) ASSERT_TRUE(source->Frame(index, &world).ok());
      EXPECT_EQ(budget.used(), held) << *c.clip;
    }
    // The inner scope has destroyed the source by now. The budget is declared outside it because
    // the source is given its address and must not outlive it.
    EXPECT_EQ(budget.used(), 0u);
  }
}

}  // namespace
