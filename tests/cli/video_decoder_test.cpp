// Exact frames from real files: every frame is the one asked for whatever the order, and a
// frame far into the clip costs a seek and a short decode, not the whole clip.
#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>
#include <numeric>
#include <random>
#include <string>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "cli/media_in/video_decoder.h"
#include "tests/cli/support/decoded_frame.h"
#include "tests/cli/support/media.h"

namespace {

using cli::DecodePolicy;
using cli::DecoderOptions;
using cli::FramePtr;
using cli::FrameRequest;
using cli::VideoDecoder;

std::unique_ptr<VideoDecoder> OpenOrFail(const std::string& path, DecoderOptions options = {}) {
  std::unique_ptr<VideoDecoder> decoder;
  const cli::Status status = VideoDecoder::Open(path, options, &decoder);
  EXPECT_TRUE(status.ok()) << status.message();
  return decoder;
}

using cli_test::CodeOfFrame;

struct ClipCase {
  const char* label;
  std::string (*make)();
  std::int64_t frames;
  std::int64_t rate_num, rate_den;
};

const ClipCase kClips[] = {
    {"H.264, one keyframe", cli_test::LongGopClip, 48, 24, 1},
    {"H.264, keyframe every 8", cli_test::ShortGopClip, 96, 24, 1},
    {"10-bit H.264", cli_test::TenBitClip, 32, 24, 1},
    {"PNG sequence", cli_test::SequencePattern, 24, 25, 1},
    {"MPEG-TS", cli_test::TransportStreamClip, 40, 24, 1},
    {"audio before video", cli_test::AudioFirstClip, 36, 24, 1},
};

class VideoDecoderTest : public ::testing::Test {
 protected:
  void SetUp() override { av_log_set_level(AV_LOG_QUIET); }
};

TEST_F(VideoDecoderTest, ReportsFrameCountAndRateAsTheContainerGivesThem) {
  for (const ClipCase& c : kClips) {
    const std::string path = c.make();
    ASSERT_FALSE(path.empty()) << c.label;
    auto decoder = OpenOrFail(path);
    ASSERT_NE(decoder, nullptr) << c.label;
    EXPECT_EQ(decoder->info().frame_count, c.frames) << c.label;
    EXPECT_EQ(decoder->info().rate.num, c.rate_num) << c.label;
    EXPECT_EQ(decoder->info().rate.den, c.rate_den) << c.label;
    EXPECT_FALSE(decoder->info().variable_rate) << c.label;
    EXPECT_EQ(decoder->info().width, 64) << c.label;
    EXPECT_EQ(decoder->info().height, 48) << c.label;
  }
}

TEST_F(VideoDecoderTest, TimestampsThatDoNotStartAtZeroCountFromTheFirstFrame) {
  auto ts = OpenOrFail(cli_test::TransportStreamClip());
  ASSERT_NE(ts, nullptr);
  EXPECT_GT(ts->info().start_pts, 0);
  EXPECT_EQ(ts->SlotOf(ts->info().start_pts), 0);
  auto late = OpenOrFail(cli_test::AudioFirstClip());
  ASSERT_NE(late, nullptr);
  EXPECT_GT(av_q2d(late->info().time_base) * static_cast<double>(late->info().start_pts), 1.4);
}

TEST_F(VideoDecoderTest, EveryFrameIsTheExactOneInAnyOrder) {
  for (const ClipCase& c : kClips) {
    auto decoder = OpenOrFail(c.make());
    ASSERT_NE(decoder, nullptr) << c.label;
    // Forward, then backwards by threes, then shuffled, then the same frame twice.
    std::vector<std::int64_t> order(static_cast<std::size_t>(c.frames));
    std::iota(order.begin(), order.end(), 0);
    for (std::int64_t i = c.frames - 1; i >= 0; i -= 3) order.push_back(i);
    std::vector<std::int64_t> shuffled(order.begin(), order.begin() + c.frames);
    std::shuffle(shuffled.begin(), shuffled.end(), std::mt19937(7));
    order.insert(order.end(), shuffled.begin(), shuffled.end());
    order.push_back(5);
    order.push_back(5);
    for (std::int64_t index : order) {
      FramePtr frame;
      const cli::Status status = decoder->FrameAt(index, &frame);
      ASSERT_TRUE(status.ok()) << c.label << ", frame " << index << ": " << status.message();
      EXPECT_EQ(CodeOfFrame(*frame), index % cli_test::kCodedFrames)
          << c.label << ", frame " << index;
    }
  }
}

// The decoders a renderer opens beside the first: on what the first found out (the streams are
// not read again where the header describes them) and with threads started at the first frame.
TEST_F(VideoDecoderTest, ADecoderOpenedOnWhatAnotherFoundOutGivesTheSameFrames) {
  for (const ClipCase& c : kClips) {
    DecoderOptions reserve;
    reserve.threads = 4;
    reserve.threads_when_used = true;
    auto first = OpenOrFail(c.make(), reserve);
    ASSERT_NE(first, nullptr) << c.label;
    DecoderOptions again;
    again.threads = 1;
    ASSERT_TRUE(first->Known(&again.known).ok()) << c.label;
    auto second = OpenOrFail(c.make(), again);
    ASSERT_NE(second, nullptr) << c.label;
    EXPECT_EQ(second->info().frame_count, c.frames) << c.label;
    EXPECT_EQ(second->info().start_pts, first->info().start_pts) << c.label;
    std::vector<std::int64_t> order(static_cast<std::size_t>(c.frames));
    std::iota(order.begin(), order.end(), 0);
    std::shuffle(order.begin(), order.end(), std::mt19937(11));
    for (std::int64_t index : order) {
      for (VideoDecoder* decoder : {second.get(), first.get()}) {
        FramePtr frame;
        const cli::Status status = decoder->FrameAt(index, &frame);
        ASSERT_TRUE(status.ok()) << c.label << ", frame " << index << ": " << status.message();
        EXPECT_EQ(CodeOfFrame(*frame), index % cli_test::kCodedFrames)
            << c.label << ", frame " << index;
      }
    }
  }
}

TEST_F(VideoDecoderTest, ReadingInOrderNeverSeeksAndDecodesEachFrameOnce) {
  auto decoder = OpenOrFail(cli_test::ShortGopClip());
  ASSERT_NE(decoder, nullptr);
  for (std::int64_t i = 0; i < 96; ++i) {
    FramePtr frame;
    ASSERT_TRUE(decoder->FrameAt(i, &frame).ok()) << i;
  }
  EXPECT_EQ(decoder->stats().seeks, 0);
  EXPECT_EQ(decoder->stats().frames_decoded, 96);
}

TEST_F(VideoDecoderTest, AFarFrameCostsASeekAndTheFramesFromItsKeyframe) {
  auto decoder = OpenOrFail(cli_test::ShortGopClip());
  ASSERT_NE(decoder, nullptr);
  FramePtr frame;
  // Keyframes every 8: frame 90 is decoded from keyframe 88.
  ASSERT_TRUE(decoder->FrameAt(90, &frame).ok());
  EXPECT_EQ(CodeOfFrame(*frame), 90 - cli_test::kCodedFrames);
  EXPECT_EQ(decoder->stats().seeks, 1);
  EXPECT_LE(decoder->stats().frames_decoded, 3 + 2);  // 88 to 90, and what a decoder runs ahead
  // Back to frame 10: from keyframe 8 again.
  const std::int64_t before = decoder->stats().frames_decoded;
  ASSERT_TRUE(decoder->FrameAt(10, &frame).ok());
  EXPECT_EQ(CodeOfFrame(*frame), 10);
  EXPECT_EQ(decoder->stats().seeks, 2);
  EXPECT_LE(decoder->stats().frames_decoded - before, 3 + 2);
  // Frame 12 lies after 10 in the same group: no seek.
  ASSERT_TRUE(decoder->FrameAt(12, &frame).ok());
  EXPECT_EQ(decoder->stats().seeks, 2);
  // Frame 60 is past two keyframes: a seek beats decoding 48 frames.
  ASSERT_TRUE(decoder->FrameAt(60, &frame).ok());
  EXPECT_EQ(CodeOfFrame(*frame), 60);
  EXPECT_EQ(decoder->stats().seeks, 3);
}

TEST_F(VideoDecoderTest, WithOneKeyframeAFrameIsDecodedFromTheStartNotTakenFromTheKeyframe) {
  auto decoder = OpenOrFail(cli_test::LongGopClip());
  ASSERT_NE(decoder, nullptr);
  FramePtr frame;
  ASSERT_TRUE(decoder->FrameAt(40, &frame).ok());
  EXPECT_EQ(CodeOfFrame(*frame), 40);
  // Every packet from the keyframe on was read, but the B-frames no other frame refers to were
  // skipped, not decoded.
  EXPECT_GE(decoder->stats().packets_read, 41);
  EXPECT_LT(decoder->stats().frames_decoded, 41);
  ASSERT_TRUE(decoder->FrameAt(3, &frame).ok());
  EXPECT_EQ(CodeOfFrame(*frame), 3);
  // Asked to decode in full, a decoder skips none of them.
  auto full = OpenOrFail(cli_test::LongGopClip());
  ASSERT_NE(full, nullptr);
  ASSERT_TRUE(
      full->FrameAt(FrameRequest{40, FrameRequest::kNoNextSlot, DecodePolicy::kFull}, &frame).ok());
  EXPECT_EQ(CodeOfFrame(*frame), 40);
  EXPECT_GE(full->stats().frames_decoded, 41);
}

// Told the slot it will be asked for next, a decoder also skips the unreferenced pictures it
// takes in beyond the slot it hands out. A next call for another slot, or for a slot whose
// picture on screen was skipped, still gets the exact frame.
TEST_F(VideoDecoderTest, TheNextSlotLetsTheDecoderSkipThePicturesBeforeIt) {
  const std::vector<FrameRequest> told{FrameRequest::FollowedBy(5, 20),
                                       FrameRequest::FollowedBy(20, 40), FrameRequest{40}};
  for (int threads : {1, 4}) {
    DecoderOptions options;
    options.threads = threads;
    auto with_next = OpenOrFail(cli_test::LongGopClip(), options);
    auto without = OpenOrFail(cli_test::LongGopClip(), options);
    ASSERT_NE(with_next, nullptr);
    ASSERT_NE(without, nullptr);
    for (const FrameRequest& step : told) {
      FramePtr a, b;
      ASSERT_TRUE(with_next->FrameAt(step, &a).ok()) << step.slot;
      ASSERT_TRUE(without->FrameAt(step.slot, &b).ok()) << step.slot;
      EXPECT_EQ(CodeOfFrame(*a), step.slot) << threads << " threads, slot " << step.slot;
      EXPECT_EQ(CodeOfFrame(*b), step.slot) << threads << " threads, slot " << step.slot;
    }
    EXPECT_LT(with_next->stats().frames_decoded, without->stats().frames_decoded)
        << threads << " threads";
    EXPECT_EQ(with_next->stats().seeks, without->stats().seeks) << threads << " threads";

    // The next call asks for a slot before the one it was told.
    auto misled = OpenOrFail(cli_test::LongGopClip(), options);
    ASSERT_NE(misled, nullptr);
    for (const FrameRequest& step :
         {FrameRequest::FollowedBy(5, 40), FrameRequest::FollowedBy(21, 40),
          FrameRequest::FollowedBy(23, 40), FrameRequest::FollowedBy(40, 44)}) {
      FramePtr frame;
      ASSERT_TRUE(misled->FrameAt(step, &frame).ok()) << step.slot;
      EXPECT_EQ(CodeOfFrame(*frame), step.slot) << threads << " threads, slot " << step.slot;
    }
  }
}

TEST_F(VideoDecoderTest, TheLastSlotOfARunStopsTheDecoderAtItsPicture) {
  // One slot from each of several keyframe groups, none the group right after the last: inside a
  // group, at its end, on its keyframe, and at the stream's end. Each is the last its decoder is
  // asked for before it must seek.
  struct ClipSlots {
    const char* label;
    std::string (*make)();
    std::vector<std::int64_t> slots;
    std::int64_t group;  // frames from one keyframe to the next
  };
  const ClipSlots cases[] = {
      {"MP4", cli_test::ShortGopClip, {6, 15, 24, 41, 95}, 8},
      {"MPEG-TS", cli_test::TransportStreamClip, {6, 23, 39}, 12},
  };
  const auto code = [](std::int64_t slot) { return slot % cli_test::kCodedFrames; };
  for (int threads : {1, 4}) {
    for (const ClipSlots& c : cases) {
      DecoderOptions options;
      options.threads = threads;
      auto stopping = OpenOrFail(c.make(), options);
      auto going_on = OpenOrFail(c.make(), options);
      auto asked_again = OpenOrFail(c.make(), options);
      ASSERT_NE(stopping, nullptr);
      ASSERT_NE(going_on, nullptr);
      ASSERT_NE(asked_again, nullptr);
      for (std::int64_t slot : c.slots) {
        FramePtr a, b;
        const std::int64_t read = stopping->stats().packets_read;
        const std::int64_t read_going_on = going_on->stats().packets_read;
        ASSERT_TRUE(stopping->FrameAt(FrameRequest::Last(slot), &a).ok()) << slot;
        ASSERT_TRUE(going_on->FrameAt(slot, &b).ok()) << slot;
        // It reads on no further than the next keyframe.
        EXPECT_LE(stopping->stats().packets_read - read,
                  going_on->stats().packets_read - read_going_on + c.group)
            << c.label << ", " << threads << " threads, slot " << slot;
        EXPECT_EQ(CodeOfFrame(*a), code(slot))
            << c.label << ", " << threads << " threads, slot " << slot;
        EXPECT_EQ(CodeOfFrame(*b), code(slot))
            << c.label << ", " << threads << " threads, slot " << slot;
      }
      EXPECT_LT(stopping->stats().packets_sent, going_on->stats().packets_sent)
          << c.label << ", " << threads << " threads";
      EXPECT_EQ(stopping->stats().seeks, going_on->stats().seeks)
          << c.label << ", " << threads << " threads";

      // A slot asked for after all, after the decoder stopped short, is still exact.
      for (std::int64_t slot : c.slots) {
        slot = std::min(slot, asked_again->info().frame_count - 2);
        FramePtr stopped, after;
        ASSERT_TRUE(asked_again->FrameAt(FrameRequest::Last(slot), &stopped).ok());
        ASSERT_TRUE(asked_again->FrameAt(slot + 1, &after).ok()) << slot + 1;
        EXPECT_EQ(CodeOfFrame(*after), code(slot + 1))
            << c.label << ", " << threads << " threads, after stopping at " << slot;
      }
    }
  }
}

TEST_F(VideoDecoderTest, StoppingShortStillDecodesALaterPictureTheSlotShows) {
  // Frame 5 comes 0.4 frame early and frame 6 a whole frame early, so that they share a slot and
  // the slot after has none. Frame 5 is a B-frame that comes after frame 6, a P-frame, in
  // decoding order: a decoder that stopped at the slot's first packet would hand out frame 6.
  const std::string shared = cli_test::MakeMedia(
      "shared_slot.mp4",
      cli_test::CodedSource(64, 48, 24, 36,
                            ",settb=1/240,setpts='(N-0.4*eq(N\\,5)-eq(N\\,6))/24/TB'") +
          " -fps_mode vfr -c:v libx264 -crf 12 -pix_fmt yuv420p "
          "-x264-params keyint=12:min-keyint=12:scenecut=0:bframes=2:b-adapt=0:b-pyramid=none");
  ASSERT_FALSE(shared.empty());
  for (int threads : {1, 4}) {
    DecoderOptions options;
    options.threads = threads;
    auto reference = OpenOrFail(shared, options);
    auto stopping = OpenOrFail(shared, options);
    ASSERT_NE(reference, nullptr);
    ASSERT_NE(stopping, nullptr);
    std::vector<int> shown;
    for (std::int64_t slot = 0; slot < reference->info().frame_count; ++slot) {
      FramePtr frame;
      ASSERT_TRUE(reference->FrameAt(slot, &frame).ok()) << slot;
      shown.push_back(CodeOfFrame(*frame));
    }
    ASSERT_NE(std::find(shown.begin(), shown.end(), 5), shown.end());
    for (std::int64_t slot = 0; slot < static_cast<std::int64_t>(shown.size()); ++slot) {
      FramePtr frame;
      ASSERT_TRUE(stopping->FrameAt(FrameRequest::Last(slot), &frame).ok()) << slot;
      EXPECT_EQ(CodeOfFrame(*frame), shown[static_cast<std::size_t>(slot)])
          << threads << " threads, slot " << slot;
    }
  }
}

TEST_F(VideoDecoderTest, WithoutAnIndexTheTransportStreamStillSeeksToExactFrames) {
  auto decoder = OpenOrFail(cli_test::TransportStreamClip());
  ASSERT_NE(decoder, nullptr);
  for (std::int64_t index : {39, 2, 25, 24, 0, 13}) {
    FramePtr frame;
    const cli::Status status = decoder->FrameAt(index, &frame);
    ASSERT_TRUE(status.ok()) << index << ": " << status.message();
    EXPECT_EQ(CodeOfFrame(*frame), index);
  }
  EXPECT_LT(decoder->stats().frames_decoded, 6 * 13);
}

TEST_F(VideoDecoderTest, APauseInTheTimestampsRepeatsTheFrameOnScreen) {
  // Frames 0 to 3 at 24 fps, then half a second with no frame, then frames 4 to 35. Frame 3 is a
  // B-frame no other frame refers to, which a decoder racing to slot 10 would skip.
  const std::string paused = cli_test::MakeMedia(
      "paused.mkv",
      cli_test::CodedSource(64, 48, 24, 36, ",setpts='if(lt(N\\,4)\\,N\\,N+12)/24/TB'") +
          " -fps_mode vfr -c:v libx264 -crf 12 -pix_fmt yuv420p "
          "-x264-params keyint=12:min-keyint=12:scenecut=0:bframes=2");
  ASSERT_FALSE(paused.empty());
  auto decoder = OpenOrFail(paused);
  ASSERT_NE(decoder, nullptr);
  ASSERT_EQ(decoder->info().frame_count, 48);
  const auto shown = [](std::int64_t slot) { return slot < 4 ? slot : slot < 16 ? 3 : slot - 12; };
  std::vector<std::int64_t> order(48);
  std::iota(order.begin(), order.end(), 0);
  std::shuffle(order.begin(), order.end(), std::mt19937(3));
  for (std::int64_t slot : {std::int64_t{10}, std::int64_t{15}, std::int64_t{16}})
    order.insert(order.begin(), slot);
  for (std::int64_t slot : order) {
    FramePtr frame;
    const cli::Status status = decoder->FrameAt(slot, &frame);
    ASSERT_TRUE(status.ok()) << slot << ": " << status.message();
    EXPECT_EQ(CodeOfFrame(*frame), shown(slot)) << "slot " << slot;
  }
  // Told that slot 10 comes after slot 2, a decoder skips frame 3 on its way, and takes the slot
  // again without skipping when it finds frame 3 is the one on screen.
  auto told = OpenOrFail(paused);
  ASSERT_NE(told, nullptr);
  const std::int64_t slots[] = {2, 10, 16, 30};
  for (std::size_t i = 0; i < std::size(slots); ++i) {
    FramePtr frame;
    const std::int64_t next = i + 1 < std::size(slots) ? slots[i + 1] : FrameRequest::kNoNextSlot;
    ASSERT_TRUE(told->FrameAt(FrameRequest::FollowedBy(slots[i], next), &frame).ok()) << slots[i];
    EXPECT_EQ(CodeOfFrame(*frame), shown(slots[i])) << "slot " << slots[i] << ", next told";
  }
}

TEST_F(VideoDecoderTest, AVariableRateStreamIsLaidOnItsAverageRate) {
  // The same pause in MP4, whose average rate (36 frames in 2 s) is not its nominal 24 fps.
  const std::string varying = cli_test::MakeMedia(
      "varying.mp4",
      cli_test::CodedSource(64, 48, 24, 36, ",setpts='if(lt(N\\,4)\\,N\\,N+12)/24/TB'") +
          " -fps_mode vfr -c:v libx264 -crf 12 -pix_fmt yuv420p "
          "-x264-params keyint=12:min-keyint=12:scenecut=0:bframes=2");
  ASSERT_FALSE(varying.empty());
  auto decoder = OpenOrFail(varying);
  ASSERT_NE(decoder, nullptr);
  EXPECT_TRUE(decoder->info().variable_rate);
  EXPECT_EQ(decoder->info().rate.num, 18);
  EXPECT_EQ(decoder->info().rate.den, 1);
  ASSERT_EQ(decoder->info().frame_count, 36);
  // Frame n is stamped (n < 4 ? n : n + 12) / 24 s and belongs to the 18 fps slot nearest to
  // that; a slot shows its first frame, or else the last one before it.
  const auto slot_of = [](int n) { return std::lround((n < 4 ? n : n + 12) / 24.0 * 18.0); };
  for (std::int64_t slot = 35; slot >= 0; --slot) {
    int expected = -1;
    for (int n = 35; n >= 0; --n) {
      if (slot_of(n) == slot) expected = n;
      if (expected < 0 && slot_of(n) < slot) expected = n;
      if (slot_of(n) < slot) break;
    }
    FramePtr frame;
    ASSERT_TRUE(decoder->FrameAt(slot, &frame).ok()) << slot;
    EXPECT_EQ(CodeOfFrame(*frame), expected) << "slot " << slot;
  }
}

TEST_F(VideoDecoderTest, FilesThatCannotServeSayWhy) {
  const std::string text = cli_test::WorkDir() + "/not_a_video.mp4";
  FILE* f = std::fopen(text.c_str(), "w");
  ASSERT_NE(f, nullptr);
  std::fputs("this is not a video\n", f);
  std::fclose(f);
  const struct {
    std::string path;
    const char* says;
  } cases[] = {
      {cli_test::WorkDir() + "/missing.mp4", "No such file or directory"},
      {cli_test::AudioOnlyClip(), "has no video stream"},
      {text, "cannot open"},
  };
  for (const auto& c : cases) {
    std::unique_ptr<VideoDecoder> decoder;
    const cli::Status status = VideoDecoder::Open(c.path, {}, &decoder);
    EXPECT_FALSE(status.ok()) << c.path;
    EXPECT_NE(status.message().find(c.says), std::string::npos) << status.message();
    EXPECT_NE(status.message().find(c.path), std::string::npos) << status.message();
  }
}

TEST_F(VideoDecoderTest, DamagedFramesAreReportedNotReplaced) {
  const std::string clean = cli_test::ShortGopClip();
  ASSERT_FALSE(clean.empty());
  const std::string damaged = cli_test::WorkDir() + "/damaged.mp4";
  {
    std::ifstream in(clean, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::mt19937 noise(1);
    for (std::size_t i = bytes.size() / 2; i < bytes.size() / 2 + 600; ++i)
      bytes[i] = static_cast<char>(noise());
    std::ofstream out(damaged, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }
  auto decoder = OpenOrFail(damaged);
  ASSERT_NE(decoder, nullptr);
  int failed = 0, wrong = 0;
  for (std::int64_t i = 0; i < decoder->info().frame_count; ++i) {
    FramePtr frame;
    const cli::Status status = decoder->FrameAt(i, &frame);
    if (!status.ok()) {
      ++failed;
      EXPECT_NE(status.message().find("frame " + std::to_string(i)), std::string::npos)
          << status.message();
    } else if (CodeOfFrame(*frame) != i % cli_test::kCodedFrames) {
      ++wrong;
    }
  }
  EXPECT_GT(failed, 0);
  EXPECT_EQ(wrong, 0) << "frames handed out as good that show another frame";
}

}  // namespace

namespace {

#if !defined(__SANITIZE_ADDRESS__)
std::size_t MappedBytes() {
  std::ifstream status("/proc/self/status");
  std::string key;
  while (status >> key) {
    std::size_t kilobytes = 0;
    if (key == "VmSize:" && status >> kilobytes) return kilobytes * 1024;
  }
  return 0;
}
#endif

// Frame threads that cannot start under an address-space limit (their stacks do not fit, and
// FFmpeg says EAGAIN): the decoder runs on one thread and still gives the exact frame. In a child
// process, which the limit then binds alone.
TEST(VideoDecoderUnderLimits, FrameThreadsThatCannotStartLeaveOneThread) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the sanitizer's shadow memory needs more address space than a limit leaves";
#else
  const std::string clip = cli_test::ShortGopClip();
  ASSERT_FALSE(clip.empty());
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // Room for the decoder and a few thread stacks, not for sixteen.
    const rlim_t room = MappedBytes() + (std::size_t{40} << 20);
    const rlimit limit{room, room};
    if (setrlimit(RLIMIT_AS, &limit) != 0) _exit(4);
    DecoderOptions options;
    options.threads = 16;
    std::unique_ptr<VideoDecoder> decoder;
    if (!VideoDecoder::Open(clip, options, &decoder).ok()) _exit(2);
    FramePtr frame;
    if (!decoder->FrameAt(10, &frame).ok()) _exit(3);
    _exit(CodeOfFrame(*frame) == 10 % cli_test::kCodedFrames ? 0 : 5);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "2: not opened, 3: not decoded, 4: no limit, 5: wrong frame";
#endif
}

}  // namespace
