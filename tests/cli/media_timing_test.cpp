// Host times from a clip's frame rate and length, and the frame on screen at a time.
#include <gtest/gtest.h>

#include "cli/media_in/media_timing.h"

namespace {

using cli::FrameRate;
using cli::MediaTiming;

// The time scale is the rate's numerator and the step its denominator, so a frame's length is a
// whole number of ticks even at 30000/1001. The total is frames times step: 2145338 * 1001 =
// 2147483338, just under INT32_MAX (2147483647).
TEST(TimingFor, GivesOneTickPerFrameRateDenominator) {
  const struct {
    FrameRate rate;
    std::int64_t frames;
    A_u_long scale;
    A_long step, total;
  } cases[] = {
      {{24, 1}, 96, 24, 1, 96},
      {{30000, 1001}, 300, 30000, 1001, 300 * 1001},
      {{25, 1}, 1, 25, 1, 1},
      {{60000, 1001}, 2145338, 60000, 1001, 2145338 * 1001},  // the longest that fits
  };
  for (const auto& c : cases) {
    MediaTiming t;
    ASSERT_TRUE(cli::TimingFor(c.rate, c.frames, &t).ok()) << c.rate.num << "/" << c.rate.den;
    EXPECT_EQ(t.time_scale, c.scale);
    EXPECT_EQ(t.time_step, c.step);
    EXPECT_EQ(t.total_time, c.total);
    EXPECT_EQ(t.frame_count, c.frames);
  }
}

// One frame more than the longest clip above gives 2147484339 ticks, past 32 bits. The 2^32 rate
// has a single frame, so its total is only 1 and the scale alone is too big.
TEST(TimingFor, RefusesWhatTheHostCannotHold) {
  const struct {
    FrameRate rate;
    std::int64_t frames;
    // Part of the message, so a case refused for some other reason fails.
    const char* says;
  } cases[] = {
      {{0, 1}, 10, "no usable frame rate"},   {{24, 0}, 10, "no usable frame rate"},
      {{-24, 1}, 10, "no usable frame rate"}, {{24, 1}, 0, "no frames"},
      {{60000, 1001}, 2145339, "too long"},   {{std::int64_t{1} << 32, 1}, 1, "does not fit"},
  };
  for (const auto& c : cases) {
    MediaTiming t;
    const cli::Status status = cli::TimingFor(c.rate, c.frames, &t);
    EXPECT_FALSE(status.ok());
    EXPECT_NE(status.message().find(c.says), std::string::npos) << status.message();
  }
}

// Division rounds down, not toward zero: -1 and -1001 are in frame -1, -1002 in frame -2. The
// index isn't clamped to the clip, so tick 10010 gives 10 although the last of the ten frames is
// 9.
TEST(FrameIndexAt, IsTheFrameWhoseIntervalHoldsTheTime) {
  MediaTiming t;
  ASSERT_TRUE(cli::TimingFor({30000, 1001}, 10, &t).ok());
  const struct {
    A_long time;
    std::int64_t frame;
  } cases[] = {{0, 0},          {1000, 0}, {1001, 1},   {9 * 1001, 9}, {10 * 1001 - 1, 9},
               {10 * 1001, 10}, {-1, -1},  {-1001, -1}, {-1002, -2},   {INT32_MIN, -2145339}};
  for (const auto& c : cases) EXPECT_EQ(cli::FrameIndexAt(t, c.time), c.frame) << "time " << c.time;
}

TEST(FrameStart, InvertsFrameIndexAtAndSaturates) {
  MediaTiming t;
  ASSERT_TRUE(cli::TimingFor({30000, 1001}, 10, &t).ok());
  for (std::int64_t i : {0, 1, 9, -3}) EXPECT_EQ(cli::FrameIndexAt(t, cli::FrameStart(t, i)), i);
  // 2^40 * 1001 ticks overflow A_long, so the start stops at the limit of its sign instead of
  // wrapping.
  EXPECT_EQ(cli::FrameStart(t, std::int64_t{1} << 40), INT32_MAX);
  EXPECT_EQ(cli::FrameStart(t, -(std::int64_t{1} << 40)), INT32_MIN);
}

TEST(FrameIndexAtSeconds, NamesTheFrameOnScreen) {
  MediaTiming ntsc, film;
  ASSERT_TRUE(cli::TimingFor({30000, 1001}, 1000, &ntsc).ok());
  ASSERT_TRUE(cli::TimingFor({24, 1}, 1000, &film).ok());
  EXPECT_EQ(cli::FrameIndexAtSeconds(film, 0.0), 0);
  EXPECT_EQ(cli::FrameIndexAtSeconds(film, 1.5), 36);
  EXPECT_EQ(cli::FrameIndexAtSeconds(film, 1.52), 36);
  // 1.001 has no exact binary form, so the result must not slip to 29 through rounding error,
  // while 59.94 below must not round up to 60.
  EXPECT_EQ(cli::FrameIndexAtSeconds(ntsc, 1.001), 30);  // exactly frame 30's start
  EXPECT_EQ(cli::FrameIndexAtSeconds(ntsc, 2.0), 59);    // 59.94 frames in
  EXPECT_DOUBLE_EQ(cli::SecondsOf(ntsc, 30), 1.001);
}

}  // namespace
