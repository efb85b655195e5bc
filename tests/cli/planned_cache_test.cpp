// Frames kept for their planned uses: each stays until its last use, and over the budget the
// one used again furthest ahead leaves first.
#include <gtest/gtest.h>

#include "cli/scheduling/planned_cache.h"

namespace {

std::shared_ptr<const headless::OwnedWorld> World() {
  return std::make_shared<const headless::OwnedWorld>(
      headless::WorldShape{1, 1, headless::Depth::k8});
}

// Plays the uses through the cache as the layer does: a use that finds nothing produces the
// frame and offers it. Returns the frames produced.
std::vector<std::int64_t> Play(cli::PlannedCache& cache, const std::vector<std::int64_t>& uses) {
  std::vector<std::int64_t> produced;
  for (std::int64_t index : uses) {
    if (cache.Use(index) != nullptr) continue;
    produced.push_back(index);
    cache.Keep(index, World());
  }
  return produced;
}

TEST(PlannedCache, KeepsAFrameFromItsFirstUseToItsLast) {
  cli::MemoryBudget budget;  // no limit
  cli::PlannedCache cache(&budget, 100);
  const std::vector<std::int64_t> uses{4, 7, 4, 9, 7, 4};
  cache.Plan(uses);
  EXPECT_EQ(Play(cache, uses), (std::vector<std::int64_t>{4, 7, 9}));
  EXPECT_EQ(cache.size(), 0u) << "every frame left at its last use";
  EXPECT_EQ(budget.used(), 0u);
  EXPECT_FALSE(cache.HasUseAhead(4));
}

TEST(PlannedCache, OverTheBudgetTheFrameUsedFurthestAheadLeaves) {
  cli::MemoryBudget budget(200);  // two frames
  cli::PlannedCache cache(&budget, 100);
  // After 1, 2, 3 the next uses are 1 (soonest), 2, then 3: 3 is the one let go.
  const std::vector<std::int64_t> uses{1, 2, 3, 1, 2, 3};
  cache.Plan(uses);
  EXPECT_EQ(Play(cache, uses), (std::vector<std::int64_t>{1, 2, 3, 3}));
  EXPECT_EQ(cache.evictions(), 1);
  EXPECT_EQ(budget.used(), 0u);
}

TEST(PlannedCache, UsesPlannedLaterJoinThoseAhead) {
  cli::PlannedCache cache(nullptr, 1);
  cache.Plan({5});
  EXPECT_EQ(Play(cache, {5}), (std::vector<std::int64_t>{5}));
  cache.Plan({5, 5});
  EXPECT_EQ(Play(cache, {5, 5}), (std::vector<std::int64_t>{5}));
  EXPECT_EQ(cache.Use(6), nullptr) << "a frame never planned is not kept";
  cache.Keep(6, World());
  EXPECT_FALSE(cache.Contains(6));
}

}  // namespace

namespace {

// The most frames the plan keeps at once is set aside in the budget (frames decoded ahead fit
// only beside it), and what the cache holds comes out of what is set aside.
TEST(PlannedCache, SetsAsideTheMostFramesItsPlanKeepsAtOnce) {
  struct Case {
    std::vector<std::int64_t> uses;
    std::size_t peak;  // frames kept at once at most
  };
  const Case cases[] = {
      {{1, 2, 3}, 0},                       // each used once: nothing is kept
      {{1, 1, 2, 2, 3, 3}, 1},              // one after another
      {{1, 2, 3, 1, 2, 3}, 3},              // all three between their uses
      {{0, 1, 2, 1, 2, 3, 2, 3, 4, 3}, 2},  // a sliding window, as Current-mode sheets ask
  };
  for (const Case& c : cases) {
    cli::MemoryBudget budget(1000);
    cli::PlannedCache cache(&budget, 100);
    cache.Plan(c.uses);
    EXPECT_EQ(cache.peak_frames(), c.peak);
    EXPECT_EQ(budget.aside(), c.peak * 100);
    EXPECT_TRUE(budget.Fits(1000 - c.peak * 100));
    EXPECT_FALSE(budget.Fits(1000 - c.peak * 100 + 1));
    for (std::int64_t index : c.uses) {
      if (cache.Use(index) == nullptr) cache.Keep(index, World());
      EXPECT_LE(budget.used() + budget.aside(), c.peak * 100)
          << "held and set aside at most the peak";
    }
    EXPECT_EQ(cache.evictions(), 0);
    EXPECT_EQ(budget.used(), 0u);
  }
}

TEST(PlannedCache, SetsAsideNoMoreThanTheBudget) {
  cli::MemoryBudget budget(200);
  cli::PlannedCache cache(&budget, 100);
  cache.Plan({1, 2, 3, 4, 1, 2, 3, 4});
  EXPECT_EQ(cache.peak_frames(), 4u);
  EXPECT_EQ(budget.aside(), 200u);
  EXPECT_EQ(budget.room(), 0u);
}

}  // namespace
