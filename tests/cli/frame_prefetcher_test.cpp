// Frames decoded ahead on worker threads: each the exact frame, handed over once, errors kept
// with their frame, and a frame never asked for left to the caller.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <iterator>
#include <mutex>
#include <random>
#include <set>
#include <thread>
#include <vector>

#include "cli/scheduling/frame_prefetcher.h"
#include "cli/scheduling/video_frame_source.h"
#include "tests/cli/support/frame_number.h"
#include "tests/cli/support/media.h"

namespace {

// Each test gives a prefetcher a list of frame indexes through Request and collects the results
// with Take, which returns false for an index it does not hold and otherwise fills in a status and
// a shared picture. The pictures carry their frame number as a colour, so CodeOf can tell from the
// pixels which frame was really decoded, modulo kCodedFrames. The later tests also read counters,
// chain_frames, frames_decoded and the budget's used, to pin how decoding is grouped and when
// memory is given back.
class FramePrefetcherTest : public ::testing::Test {
 protected:
  void SetUp() override { av_log_set_level(AV_LOG_QUIET); }

  // A colour 12 or more away from its code gives -1, which equals no index modulo kCodedFrames, so
  // a blended or damaged picture fails the comparison.
  static int CodeOf(const headless::OwnedWorld& world) {
    double distance = 0;
    const int code = cli_test::FrameOfColour(
        cli_test::MeanColour(cli_test::PictureOf(world), 8, 8, 56, 40, nullptr), &distance);
    return distance < 12 ? code : -1;
  }
};

TEST_F(FramePrefetcherTest, HandsOverEachRequestedFrameOnceWhateverTheOrder) {
  const std::string clip = cli_test::ShortGopClip();
  ASSERT_FALSE(clip.empty());
  const cli::PictureLayout layout = cli::LayoutFor(64, 48, AVRational{1, 1}, cli::Rotation::k0);
  for (int workers : {1, 3, 8}) {
    cli::FramePrefetcher prefetcher(clip, {}, layout, headless::Depth::k8, workers);
    // Frame 3 is listed twice but counts as one request: it is taken once below, and its second
    // Take must fail like that of the others.
    prefetcher.Request({90, 3, 50, 3, 17, 63});
    for (std::int64_t index : {17, 90, 3, 63, 50}) {
      cli::Status status = cli::Status::Ok();
      std::shared_ptr<const headless::OwnedWorld> world;
      ASSERT_TRUE(prefetcher.Take(index, &status, &world))
          << workers << " workers, frame " << index;
      ASSERT_TRUE(status.ok()) << status.message();
      EXPECT_EQ(CodeOf(*world), index % cli_test::kCodedFrames) << workers << " workers";
      EXPECT_FALSE(prefetcher.Take(index, &status, &world)) << "handed over only once";
    }
    cli::Status status = cli::Status::Ok();
    std::shared_ptr<const headless::OwnedWorld> world;
    EXPECT_FALSE(prefetcher.Take(4, &status, &world)) << "never requested";
    // Five frames in groups of eight, each decoded from its keyframe: far fewer than the 96.
    EXPECT_GT(prefetcher.frames_decoded(), 0);
    // With keyframes every 8 frames the chains are 0-3, 16-17, 48-50, 56-63 and 88-90, which is 4
    // + 2 + 3 + 8 + 3 = 20 frames; the bound leaves room for some decoding beyond the wanted
    // frame.
    EXPECT_LT(prefetcher.frames_decoded(), 40) << workers << " workers";
  }
}

TEST_F(FramePrefetcherTest, ANewRequestDropsFramesNeverTaken) {
  const cli::PictureLayout layout = cli::LayoutFor(64, 48, AVRational{1, 1}, cli::Rotation::k0);
  cli::FramePrefetcher prefetcher(cli_test::LongGopClip(), {}, layout, headless::Depth::k16, 2);
  prefetcher.Request({1, 2});
  // The second list replaces the first, so frame 1 is refused below whether or not a worker had
  // already decoded it.
  prefetcher.Request({5});
  cli::Status status = cli::Status::Ok();
  std::shared_ptr<const headless::OwnedWorld> world;
  EXPECT_FALSE(prefetcher.Take(1, &status, &world));
  ASSERT_TRUE(prefetcher.Take(5, &status, &world));
  EXPECT_EQ(world->shape().depth, headless::Depth::k16);
  EXPECT_EQ(CodeOf(*world), 5);
}

TEST_F(FramePrefetcherTest, AFrameThatFailsCarriesItsMessage) {
  const cli::PictureLayout layout = cli::LayoutFor(64, 48, AVRational{1, 1}, cli::Rotation::k0);
  cli::FramePrefetcher missing(cli_test::WorkDir() + "/gone.mp4", {}, layout, headless::Depth::k8,
                               2);
  missing.Request({0, 7});
  cli::Status status = cli::Status::Ok();
  std::shared_ptr<const headless::OwnedWorld> world;
  // True means only that the frame was requested; whether the picture can be used is told by
  // status. Frame 0 stays untaken, so the prefetcher is also destroyed with a result left over.
  ASSERT_TRUE(missing.Take(7, &status, &world));
  EXPECT_NE(status.message().find("No such file or directory"), std::string::npos)
      << status.message();
}

TEST_F(FramePrefetcherTest, AVideoSourceGivesTheSameFramesPrefetchedOrNot) {
  std::unique_ptr<cli::VideoFrameSource> ahead, plain;
  ASSERT_TRUE(
      cli::VideoFrameSource::Open(cli_test::ShortGopClip(), {}, headless::Depth::kFloat, &ahead)
          .ok());
  ASSERT_TRUE(
      cli::VideoFrameSource::Open(cli_test::ShortGopClip(), {}, headless::Depth::kFloat, &plain)
          .ok());
  const std::vector<std::int64_t> frames{0, 31, 62, 93};
  ahead->Prefetch(frames);
  for (std::int64_t index : frames) {
    std::shared_ptr<const headless::OwnedWorld> a, b;
    ASSERT_TRUE(ahead->Frame(index, &a).ok());
    ASSERT_TRUE(plain->Frame(index, &b).ok());
    EXPECT_EQ(a->PixelBytes(), b->PixelBytes()) << "frame " << index;
  }
  EXPECT_GT(ahead->frames_produced(), 0);
}

// HDR frames decoded ahead are tone-mapped through graphs the workers and converters borrow
// from the stream's pool: the same pictures as converted on the caller's thread, and once the
// workers have left, the graphs beyond one are freed (three are there before the request).
TEST_F(FramePrefetcherTest, ToneMappedFramesAheadShareTheStreamsGraphs) {
  const std::string pq = cli_test::MakeMedia(
      "pq_ahead.mkv",
      "-f lavfi -i testsrc2=s=64x48:r=24:d=1 -pix_fmt yuv420p10le -c:v libx265 "
      "-x265-params log-level=error:keyint=8 -color_primaries bt2020 -color_trc smpte2084 "
      "-colorspace bt2020nc");
  ASSERT_FALSE(pq.empty());
  std::unique_ptr<cli::VideoFrameSource> plain;
  ASSERT_TRUE(cli::VideoFrameSource::Open(pq, {}, headless::Depth::k16, &plain).ok());
  const cli::PictureLayout layout = plain->layout();
  for (int cores : {1, 3}) {
    const auto pool = std::make_shared<cli::ColourGraphPool>();
    { const cli::ColourGraphPool::Loan a = pool->Lend(), b = pool->Lend(), c = pool->Lend(); }
    ASSERT_EQ(pool->count(), 3u);
    {
      cli::PrefetchSetup setup;
      setup.cores = cores;
      setup.colour_graphs = pool;
      cli::FramePrefetcher prefetcher(pq, {}, layout, headless::Depth::k16, setup);
      const std::vector<std::int64_t> frames{0, 3, 9, 12, 17, 20};
      prefetcher.Request(frames);
      for (std::int64_t index : frames) {
        cli::Status status = cli::Status::Ok();
        std::shared_ptr<const headless::OwnedWorld> ahead, here;
        ASSERT_TRUE(prefetcher.Take(index, &status, &ahead)) << index;
        ASSERT_TRUE(status.ok()) << status.message();
        ASSERT_TRUE(plain->Frame(index, &here).ok());
        EXPECT_EQ(ahead->PixelBytes(), here->PixelBytes()) << cores << " cores, frame " << index;
      }
    }
    EXPECT_EQ(pool->count(), 1u) << cores << " cores";
    EXPECT_EQ(pool->lent(), 0u);
  }
}

// Frames that share a keyframe are one task, so each chain is decoded once (two workers for two
// groups: one thread each, with no frame threads decoding ahead).
TEST_F(FramePrefetcherTest, FramesOfOneKeyframeGroupAreDecodedOnce) {
  std::unique_ptr<cli::VideoFrameSource> source;
  ASSERT_TRUE(
      cli::VideoFrameSource::Open(cli_test::ShortGopClip(), {}, headless::Depth::k8, &source).ok());
  const cli::PictureLayout layout = source->layout();
  cli::PrefetchSetup setup;
  setup.cores = 2;
  // The lambda holds source by reference, so source has to outlive the prefetcher; it is declared
  // first and therefore destroyed last.
  setup.keyframe_of = [&source](std::int64_t index) {
    return source->decoder().KeyframeSlotBefore(index);
  };
  cli::FramePrefetcher prefetcher(cli_test::ShortGopClip(), {}, layout, headless::Depth::k8, setup);
  // Keyframes every 8: groups 0-7 and 16-23.
  const std::vector<std::int64_t> frames{6, 2, 21, 3, 17, 7};
  prefetcher.Request(frames);
  for (std::int64_t index : frames) {
    cli::Status status = cli::Status::Ok();
    std::shared_ptr<const headless::OwnedWorld> world;
    ASSERT_TRUE(prefetcher.Take(index, &status, &world));
    ASSERT_TRUE(status.ok()) << status.message();
    EXPECT_EQ(CodeOf(*world), index % cli_test::kCodedFrames);
  }
  // A chain runs from its keyframe to the last frame wanted in the group, not to the group's end.
  // A separate chain for each of the six frames would have cost 7 + 3 + 6 + 4 + 2 + 8 = 30.
  EXPECT_EQ(prefetcher.chain_frames(), 8 + 6) << "0 to 7, and 16 to 21";
  EXPECT_LE(prefetcher.frames_decoded(), prefetcher.chain_frames());
}

// Converting is slow here (preparing a frame takes 20 ms): a decoder that finds every converter
// busy converts its own pictures, and a worker done with its task converts the others'. Frames
// queued for one converter would leave it converting alone after the decoders are done.
TEST_F(FramePrefetcherTest, PicturesAreConvertedByEveryThreadThatIsFree) {
  const std::string clip = cli_test::ShortGopClip();
  ASSERT_FALSE(clip.empty());
  const cli::PictureLayout layout = cli::LayoutFor(64, 48, AVRational{1, 1}, cli::Rotation::k0);
  struct Case {
    int cores;
    std::vector<std::int64_t> frames;
    std::size_t threads;  // that may convert: all there are
  };
  const Case cases[] = {
      // One group: one decoder and one converter.
      {2, {0, 1, 2, 3, 4, 5, 6, 7}, 2},
      // A group of one frame and one of eight: two decoders and one converter.
      {3, {0, 16, 17, 18, 19, 20, 21, 22, 23}, 3},
  };
  for (const Case& c : cases) {
    std::mutex mutex;
    std::set<std::thread::id> converting;
    cli::PrefetchSetup setup;
    setup.cores = c.cores;
    setup.keyframe_of = [](std::int64_t index) { return index / 8 * 8; };
    setup.prepare = [&](headless::OwnedWorld&) {
      {
        std::lock_guard<std::mutex> lock(mutex);
        converting.insert(std::this_thread::get_id());
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    };
    cli::FramePrefetcher prefetcher(clip, {}, layout, headless::Depth::k8, setup);
    prefetcher.Request(c.frames);
    for (std::int64_t index : c.frames) {
      cli::Status status = cli::Status::Ok();
      std::shared_ptr<const headless::OwnedWorld> world;
      ASSERT_TRUE(prefetcher.Take(index, &status, &world)) << index;
      ASSERT_TRUE(status.ok()) << status.message();
      EXPECT_EQ(CodeOf(*world), index % cli_test::kCodedFrames);
    }
    // More than the one converter, and none but the prefetcher's threads; which of them take a
    // picture depends on how the threads are scheduled.
    EXPECT_GE(converting.size(), 2u) << c.cores << " cores";
    EXPECT_LE(converting.size(), c.threads) << c.cores << " cores";
    EXPECT_EQ(converting.count(std::this_thread::get_id()), 0u);
  }
}

// A budget of one frame: decoding waits for the taker, whatever order the frames are taken in,
// and still hands over every frame.
TEST_F(FramePrefetcherTest, ATightBudgetStillHandsOverEveryFrameInAnyOrder) {
  const cli::PictureLayout layout = cli::LayoutFor(64, 48, AVRational{1, 1}, cli::Rotation::k0);
  const std::size_t frame_bytes = 64 * 48 * 4;
  for (bool reverse : {false, true}) {
    cli::MemoryBudget budget(frame_bytes);
    cli::PrefetchSetup setup;
    setup.cores = 3;
    setup.budget = &budget;
    setup.frame_bytes = frame_bytes;
    cli::FramePrefetcher prefetcher(cli_test::LongGopClip(), {}, layout, headless::Depth::k8,
                                    setup);
    std::vector<std::int64_t> frames{1, 5, 9, 14, 20, 33, 40, 47};
    prefetcher.Request(frames);
    if (reverse) std::reverse(frames.begin(), frames.end());
    for (std::int64_t index : frames) {
      cli::Status status = cli::Status::Ok();
      std::shared_ptr<const headless::OwnedWorld> world;
      ASSERT_TRUE(prefetcher.Take(index, &status, &world)) << index;
      ASSERT_TRUE(status.ok()) << status.message();
      EXPECT_EQ(CodeOf(*world), index % cli_test::kCodedFrames)
          << (reverse ? "reversed" : "in order");
    }
    EXPECT_EQ(budget.used(), 0u);
    // Only the frame the taker waits on may go past the budget: frames needed soonest but not
    // waited on wait for room, however slow the taker.
    EXPECT_LE(budget.peak(), 2 * frame_bytes) << (reverse ? "reversed" : "in order");
  }
}

}  // namespace

namespace {

// The budget's own accounting with decoders and converters that hold bytes of their own: the
// decoders and converters started and the frames decoded ahead stay within the budget (the frame a
// taker waits on may go past it by one frame a taker), a decoder runs even when it cannot fit
// alone, and two takers side by side, as lanes take, get every frame.
TEST_F(FramePrefetcherTest, DecodersAndFramesAheadStayWithinTheBudget) {
  const cli::PictureLayout layout = cli::LayoutFor(64, 48, AVRational{1, 1}, cli::Rotation::k0);
  const std::size_t frame = 64 * 48 * 4, decoder = 4 * frame;
  struct Case {
    std::size_t limit;
    int takers;
    std::size_t converter;  // what each converter on a spare core holds
  };
  const Case cases[] = {
      {2 * decoder + 3 * frame, 1, 0},  // two decoders of the eight cores, three frames ahead
      {2 * decoder + 3 * frame, 2, 0},
      {decoder / 2, 1, 0},  // not even one decoder fits: one runs, alone
      {decoder / 2, 2, 0},
      {2 * decoder + 3 * frame, 1, frame},  // the spare cores' converters count too
      {2 * decoder + 3 * frame, 2, 2 * frame},
      {decoder / 2, 1, frame},
  };
  for (const Case& c : cases) {
    cli::MemoryBudget budget(c.limit);
    cli::PrefetchSetup setup;
    setup.cores = 8;
    setup.keyframe_of = [](std::int64_t index) { return index / 8 * 8; };
    setup.budget = &budget;
    setup.frame_bytes = frame;
    setup.decoder_bytes = decoder;
    setup.thread_bytes = frame;
    setup.converter_bytes = c.converter;
    cli::FramePrefetcher prefetcher(cli_test::ShortGopClip(), {}, layout, headless::Depth::k8,
                                    setup);
    std::vector<std::int64_t> frames;
    for (std::int64_t index = 1; index < 96; index += 5) frames.push_back(index);
    prefetcher.Request(frames);
    std::vector<int> wrong(static_cast<std::size_t>(c.takers), 0);
    const auto take = [&](int taker) {
      for (std::size_t i = static_cast<std::size_t>(taker); i < frames.size();
           i += static_cast<std::size_t>(c.takers)) {
        cli::Status status = cli::Status::Ok();
        std::shared_ptr<const headless::OwnedWorld> world;
        if (!prefetcher.Take(frames[i], &status, &world) || !status.ok() ||
            CodeOf(*world) != frames[i] % cli_test::kCodedFrames)
          ++wrong[static_cast<std::size_t>(taker)];
      }
    };
    std::vector<std::thread> others;
    for (int t = 1; t < c.takers; ++t) others.emplace_back(take, t);
    take(0);
    for (std::thread& t : others) t.join();
    for (int w : wrong)
      EXPECT_EQ(w, 0) << c.limit << " bytes, " << c.takers << " takers, " << c.converter;
    const std::size_t bound =
        std::max(c.limit, decoder) + static_cast<std::size_t>(c.takers) * frame;
    EXPECT_LE(budget.peak(), bound)
        << c.limit << " bytes, " << c.takers << " takers, converters " << c.converter;
    EXPECT_GE(budget.peak(), decoder) << "a decoder's bytes are held while it runs";
  }
}

}  // namespace
