// The input layer over a clip: time to frame, the cache in front of the clip, transparency
// outside it, and a failed frame recorded once.
#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <set>
#include <thread>

#include "cli/effect/clip_layer.h"

namespace {

// A clip of frames whose single pixel carries the frame number in its red channel.
class CountingClip : public cli::FrameSource {
 public:
  explicit CountingClip(std::set<std::int64_t> broken = {}) : broken_(std::move(broken)) {
    EXPECT_TRUE(cli::TimingFor({30000, 1001}, 10, &timing_).ok());
  }
  A_long width() const override { return 1; }
  A_long height() const override { return 1; }
  const cli::MediaTiming& timing() const override { return timing_; }
  headless::Depth depth() const override { return headless::Depth::k8; }
  std::string name() const override { return "the counting clip"; }
  cli::Status Frame(std::int64_t index,
                    std::shared_ptr<const headless::OwnedWorld>* world) override {
    ++produced_;
    asked_.push_back(index);
    if (broken_.count(index) != 0)
      return cli::Status::Error("frame " + std::to_string(index) + " is broken");
    auto w =
        std::make_shared<headless::OwnedWorld>(headless::WorldShape{1, 1, headless::Depth::k8});
    *w->At<PF_Pixel>(0, 0) = PF_Pixel{255, static_cast<A_u_char>(index), 0, 0};
    *world = std::move(w);
    return cli::Status::Ok();
  }
  std::int64_t frames_produced() const override { return produced_; }

  std::vector<std::int64_t> asked_;

 private:
  cli::MediaTiming timing_;
  std::set<std::int64_t> broken_;
  std::int64_t produced_ = 0;
};

struct Shown {
  int alpha, red;
};

Shown At(cli::ClipLayer& layer, A_long time) {
  const auto world = layer.FrameAt(time);
  const PF_Pixel p = *world->At<PF_Pixel>(0, 0);
  return {p.alpha, p.red};
}

TEST(ClipLayer, ShowsTheFrameWhoseIntervalHoldsTheTime) {
  auto clip = std::make_unique<CountingClip>();
  cli::ClipLayer layer(std::move(clip), 4);
  const struct {
    A_long time;
    int frame;
  } cases[] = {{0, 0}, {1000, 0}, {1001, 1}, {5005, 5}, {10009, 9}};
  for (const auto& c : cases) {
    const Shown s = At(layer, c.time);
    EXPECT_EQ(s.alpha, 255) << c.time;
    EXPECT_EQ(s.red, c.frame) << c.time;
  }
}

// The transparent frame is made once, and prepared once as the clip's frames are.
TEST(ClipLayer, IsTransparentOutsideTheClipWithoutAskingIt) {
  auto clip = std::make_unique<CountingClip>();
  CountingClip* raw = clip.get();
  cli::ClipLayer layer(std::move(clip), 4);
  std::vector<const headless::OwnedWorld*> prepared;
  layer.prepare_blank = [&prepared](headless::OwnedWorld& world) { prepared.push_back(&world); };
  for (A_long time : {-1, -1001, 10 * 1001, INT32_MAX, INT32_MIN}) {
    const Shown s = At(layer, time);
    EXPECT_EQ(s.alpha, 0) << time;
    EXPECT_EQ(s.red, 0) << time;
    ASSERT_EQ(prepared.size(), 1u) << time;
    EXPECT_EQ(layer.FrameAt(time).get(), prepared[0]) << time;
  }
  EXPECT_TRUE(raw->asked_.empty());
}

TEST(ClipLayer, AFrameAskedAgainComesFromTheCache) {
  auto clip = std::make_unique<CountingClip>();
  CountingClip* raw = clip.get();
  cli::ClipLayer layer(std::move(clip), 2);
  for (A_long time : {0, 500, 1001, 0, 1001, 2002, 0}) At(layer, time);
  // 0, 1, 2 once each; 0 again after 1 and 2 pushed it out of a cache of two.
  EXPECT_EQ(raw->asked_, (std::vector<std::int64_t>{0, 1, 2, 0}));
  EXPECT_EQ(layer.frames_fetched(), 7);
}

TEST(ClipLayer, AFrameThatFailsIsTransparentAndRecordedOnce) {
  auto clip = std::make_unique<CountingClip>(std::set<std::int64_t>{3});
  CountingClip* raw = clip.get();
  cli::ClipLayer layer(std::move(clip), 2);
  int observed = 0;
  layer.fetch_observer = [&observed] { ++observed; };
  EXPECT_EQ(At(layer, 3003).alpha, 0);
  EXPECT_EQ(At(layer, 3003).alpha, 0);
  EXPECT_EQ(At(layer, 4004).red, 4);
  ASSERT_EQ(layer.failures().size(), 1u);
  EXPECT_EQ(layer.failures()[0], "frame 3 is broken");
  EXPECT_EQ(raw->asked_, (std::vector<std::int64_t>{3, 4}));
  EXPECT_EQ(observed, 3);
}

TEST(ClipLayer, AtReducedResolutionHandsOutReducedFrames) {
  cli::ClipLayer layer(std::make_unique<CountingClip>(), 2, 2);
  EXPECT_EQ(layer.width(), 1);
  EXPECT_EQ(layer.height(), 1);
  EXPECT_EQ(layer.downsample(), 2);
  EXPECT_EQ(At(layer, 2002).red, 2);
  EXPECT_EQ(layer.FrameAt(-5)->shape().width, 1);
}

// A clip that may be asked on several threads, whose frame 5 comes only once the gate opens.
class GatedClip : public cli::FrameSource {
 public:
  GatedClip() { EXPECT_TRUE(cli::TimingFor({30000, 1001}, 10, &timing_).ok()); }
  A_long width() const override { return 1; }
  A_long height() const override { return 1; }
  const cli::MediaTiming& timing() const override { return timing_; }
  headless::Depth depth() const override { return headless::Depth::k8; }
  std::string name() const override { return "the gated clip"; }
  bool concurrent() const override { return true; }
  cli::Status Frame(std::int64_t index,
                    std::shared_ptr<const headless::OwnedWorld>* world) override {
    std::unique_lock<std::mutex> lock(mutex_);
    asked_.push_back(index);
    changed_.notify_all();
    if (index == 5) changed_.wait(lock, [this] { return open_; });
    auto w =
        std::make_shared<headless::OwnedWorld>(headless::WorldShape{1, 1, headless::Depth::k8});
    *w->At<PF_Pixel>(0, 0) = PF_Pixel{255, static_cast<A_u_char>(index), 0, 0};
    *world = std::move(w);
    return cli::Status::Ok();
  }
  std::int64_t frames_produced() const override { return 0; }

  void WaitUntilAsked(std::int64_t index) {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock,
                  [&] { return std::find(asked_.begin(), asked_.end(), index) != asked_.end(); });
  }
  void Open() {
    std::lock_guard<std::mutex> lock(mutex_);
    open_ = true;
    changed_.notify_all();
  }
  std::vector<std::int64_t> asked() {
    std::lock_guard<std::mutex> lock(mutex_);
    return asked_;
  }

 private:
  cli::MediaTiming timing_;
  std::mutex mutex_;
  std::condition_variable changed_;
  bool open_ = false;
  std::vector<std::int64_t> asked_;
};

// Renders on several threads: one waiting for its frame does not hold up another whose frame is
// there to take, and a frame asked for twice at once is produced once.
TEST(ClipLayer, ARenderWaitingForItsFrameHoldsUpNoOther) {
  auto clip = std::make_unique<GatedClip>();
  GatedClip* raw = clip.get();
  cli::ClipLayer layer(std::move(clip), 4);
  Shown first{}, again{};
  std::thread waiting([&] { first = At(layer, 5005); });
  raw->WaitUntilAsked(5);
  EXPECT_EQ(At(layer, 1001).red, 1);  // would wait for frame 5 if the layer were held
  std::thread twice([&] { again = At(layer, 5005); });
  raw->Open();
  waiting.join();
  twice.join();
  EXPECT_EQ(first.red, 5);
  EXPECT_EQ(again.red, 5);
  EXPECT_EQ(raw->asked(), (std::vector<std::int64_t>{5, 1}));
}

}  // namespace
