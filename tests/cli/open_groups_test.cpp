// Open groups in an MP4: a keyframe there is decoded before the pictures shown just before it
// (its leading pictures), which refer to the group before and are decoded going on through it.
// The index gives the keyframe's decoding time; the decoder still groups every frame with the
// keyframe it is really decoded from, and goes on to a leading picture rather than seeking to a
// keyframe that cannot give it.
#include <algorithm>
#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "cli/media_in/video_decoder.h"
#include "tests/cli/support/decoded_frame.h"
#include "tests/cli/support/media.h"

namespace {

using cli::FramePtr;
using cli::VideoDecoder;

// 64 coded frames, a keyframe every 16 opening an open group, three B-pictures between the
// others (always three, so that every group has leading pictures).
std::string OpenGroupsCodedClip() {
  return cli_test::MakeMedia(
      "coded_open_groups_3b.mp4",
      cli_test::CodedSource(64, 48, 24, cli_test::kCodedFrames) +
          " -c:v libx264 -crf 12 -pix_fmt yuv420p -x264-params "
          "keyint=16:min-keyint=16:scenecut=0:open-gop=1:bframes=3:b-adapt=0:b-pyramid=normal");
}

struct Picture {
  std::int64_t slot = 0;  // where it is shown
  bool key = false;
  bool leading = false;  // shown before the keyframe decoded before it
};

// The clip's pictures as ffprobe lists them, in decoding order, with what each one is.
std::vector<Picture> PicturesOf(const std::string& path) {
  const cli_test::RunResult probe = cli_test::Shell(
      "ffprobe -v error -select_streams v:0 -show_entries packet=pts_time,flags -of csv=p=0 " +
      cli_test::Quote(path));
  std::vector<Picture> pictures;
  std::istringstream lines(probe.output);
  std::string line;
  std::int64_t last_key = -1;
  while (std::getline(lines, line)) {
    const std::size_t comma = line.find(',');
    if (comma == std::string::npos) continue;
    Picture p{std::llround(std::stod(line.substr(0, comma)) * 24), line[comma + 1] == 'K', false};
    p.leading = !p.key && p.slot < last_key;
    if (p.key) last_key = p.slot;
    pictures.push_back(p);
  }
  return pictures;
}

class OpenGroupsTest : public ::testing::Test {
 protected:
  void SetUp() override { av_log_set_level(AV_LOG_QUIET); }
};

TEST_F(OpenGroupsTest, EveryFrameIsGroupedWithTheKeyframeItIsDecodedFrom) {
  const std::string clip = OpenGroupsCodedClip();
  ASSERT_FALSE(clip.empty());
  const std::vector<Picture> pictures = PicturesOf(clip);
  ASSERT_EQ(pictures.size(), static_cast<std::size_t>(cli_test::kCodedFrames));
  std::vector<bool> key_shown(pictures.size(), false);
  int leading = 0;
  for (const Picture& p : pictures) {
    ASSERT_GE(p.slot, 0);
    ASSERT_LT(p.slot, cli_test::kCodedFrames);
    key_shown[static_cast<std::size_t>(p.slot)] = p.key;
    leading += p.leading ? 1 : 0;
  }
  ASSERT_GE(leading, 3) << "the clip has open groups";
  std::unique_ptr<VideoDecoder> decoder;
  ASSERT_TRUE(VideoDecoder::Open(clip, {}, &decoder).ok());
  // The group changes exactly where a keyframe is shown: a leading picture stays in the group
  // shown before it.
  for (std::int64_t slot = 1; slot < cli_test::kCodedFrames; ++slot) {
    const bool changes =
        decoder->DecodingKeyframeBefore(slot) != decoder->DecodingKeyframeBefore(slot - 1);
    EXPECT_EQ(changes, key_shown[static_cast<std::size_t>(slot)]) << "slot " << slot;
    EXPECT_LE(decoder->DecodingKeyframeBefore(slot), slot) << "slot " << slot;
  }
}

TEST_F(OpenGroupsTest, GoingOnToALeadingPictureDecodesForwardWithoutASeek) {
  const std::string clip = OpenGroupsCodedClip();
  ASSERT_FALSE(clip.empty());
  std::vector<std::int64_t> leading;
  for (const Picture& p : PicturesOf(clip)) {
    if (p.leading) leading.push_back(p.slot);
  }
  ASSERT_FALSE(leading.empty());
  for (const std::int64_t slot : leading) {
    std::unique_ptr<VideoDecoder> decoder;
    ASSERT_TRUE(VideoDecoder::Open(clip, {}, &decoder).ok());
    // A frame early in the group before (keyframes every 16), then the leading picture.
    FramePtr frame;
    const std::int64_t before = slot - slot % 16 + 1;
    ASSERT_TRUE(decoder->FrameAt(before, &frame).ok()) << before;
    const std::int64_t seeks = decoder->stats().seeks;
    const std::int64_t decoded = decoder->stats().frames_decoded;
    ASSERT_TRUE(decoder->FrameAt(slot, &frame).ok()) << slot;
    EXPECT_EQ(cli_test::CodeOfFrame(*frame), slot);
    EXPECT_EQ(decoder->stats().seeks, seeks) << "slot " << slot;
    // The pictures between, the keyframe decoded before it, and what the decoder runs ahead.
    EXPECT_LE(decoder->stats().frames_decoded - decoded, slot - before + 1 + 4) << "slot " << slot;
  }
}

}  // namespace
