// The threads each decoder of a plan gets: never more in all than the cores while every task
// runs at once, the spare ones to the chains with the most frames per thread.
#include <gtest/gtest.h>

#include <numeric>
#include <vector>

#include "cli/frame_threads.h"

namespace {

TEST(FrameThreads, SpareCoresGoToTheLongestChainsAndNoFurther) {
  struct Case {
    const char* label;
    std::vector<std::int64_t> chains;
    std::int64_t cores;
    std::vector<int> threads;
  };
  const Case cases[] = {
      {"more tasks than cores: one thread each", {200, 60, 240, 100}, 2, {1, 1, 1, 1}},
      {"as many tasks as cores", {200, 60, 240}, 3, {1, 1, 1}},
      {"eight equal chains on twelve cores",
       std::vector<std::int64_t>(8, 120),
       12,
       {2, 2, 2, 2, 1, 1, 1, 1}},
      {"the longest chain first, by frames per thread", {240, 60, 120}, 7, {4, 1, 2}},
      {"one chain takes every core", {250}, 12, {12}},
      {"at most one thread per eight frames", {20, 17}, 12, {2, 2}},
      {"at most sixteen threads", {1000}, 64, {16}},
      {"short chains keep one thread", {7, 3}, 8, {1, 1}},
  };
  for (const Case& c : cases) {
    const std::vector<int> threads = cli::FrameThreadsFor(c.chains, c.cores);
    EXPECT_EQ(threads, c.threads) << c.label;
    if (static_cast<std::int64_t>(c.chains.size()) <= c.cores) {
      EXPECT_LE(std::accumulate(threads.begin(), threads.end(), 0), c.cores) << c.label;
    }
  }
  EXPECT_TRUE(cli::FrameThreadsFor({}, 8).empty());
}

}  // namespace
