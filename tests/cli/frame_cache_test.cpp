// The frame cache keeps the most recently used frames and forgets the oldest first.
#include <gtest/gtest.h>

#include "cli/scheduling/frame_cache.h"

namespace {

// Each call makes a new world, and the tests compare pointers, so a match means the very same
// object came back.
std::shared_ptr<const headless::OwnedWorld> World(A_long width) {
  return std::make_shared<const headless::OwnedWorld>(
      headless::WorldShape{width, 1, headless::Depth::k8});
}

TEST(FrameCache, FindsWhatWasInsertedAndCountsHitsAndMisses) {
  cli::FrameCache cache(3);
  const auto a = World(1);
  EXPECT_EQ(cache.Find(7), nullptr);
  cache.Insert(7, a);
  EXPECT_EQ(cache.Find(7), a);
  // The lookup before the insert is the miss, the one after it the hit.
  EXPECT_EQ(cache.hits(), 1);
  EXPECT_EQ(cache.misses(), 1);
}

TEST(FrameCache, EvictsTheLeastRecentlyUsed) {
  cli::FrameCache cache(2);
  cache.Insert(1, World(1));
  cache.Insert(2, World(2));
  // A lookup counts as a use: without it 1 would be the oldest and the next insert would drop it
  // instead of 2.
  ASSERT_NE(cache.Find(1), nullptr);  // 2 is now the oldest
  cache.Insert(3, World(3));
  EXPECT_EQ(cache.size(), 2u);
  EXPECT_NE(cache.Find(1), nullptr);
  EXPECT_EQ(cache.Find(2), nullptr);
  EXPECT_NE(cache.Find(3), nullptr);
}

TEST(FrameCache, InsertingAKnownIndexReplacesItWithoutGrowing) {
  cli::FrameCache cache(2);
  cache.Insert(1, World(1));
  const auto newer = World(5);
  cache.Insert(1, newer);
  // With room for two, a size of one shows the entry was replaced, not evicted.
  EXPECT_EQ(cache.size(), 1u);
  EXPECT_EQ(cache.Find(1), newer);
}

TEST(FrameCache, CapacityZeroKeepsNothing) {
  cli::FrameCache cache(0);
  cache.Insert(1, World(1));
  EXPECT_EQ(cache.size(), 0u);
  EXPECT_EQ(cache.Find(1), nullptr);
}

}  // namespace
