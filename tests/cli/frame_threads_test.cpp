// The threads each decoder of a plan gets: frame threads for the chains that would end last,
// never a chain left on fewer threads than chains no longer than it, and never more in all than
// the limit given.
#include <gtest/gtest.h>

#include <numeric>
#include <vector>

#include "cli/scheduling/frame_threads.h"

namespace {

TEST(FrameThreads, TheChainsThatWouldEndLastGetThreadsWithinTheLimit) {
  struct Case {
    const char* label;
    std::vector<std::int64_t> chains;
    std::int64_t cores;
    std::int64_t most_in_all;
    std::vector<int> threads;  // empty: only the properties below are checked
  };
  const std::vector<std::int64_t> seven_long_one_short{237, 245, 240, 243, 239, 241, 244, 50};
  const Case cases[] = {
      {"more tasks than cores keep the cores busy: one thread each",
       {200, 60, 240, 100},
       2,
       4,
       {1, 1, 1, 1}},
      {"as many equal chains as cores: one thread each",
       {1, 60, 60, 60, 60, 60, 60, 60, 60, 60, 60, 60, 60, 60, 60, 60},
       15,
       30,
       std::vector<int>(16, 1)},
      // Seven chains on two threads and one on one would leave that one setting the pace.
      {"eight equal chains on twelve cores: each its thread more",
       std::vector<std::int64_t>(8, 120), 12, 24, std::vector<int>(8, 2)},
      {"seven long chains and a short one on fifteen cores",
       seven_long_one_short,
       15,
       30,
       {4, 4, 4, 4, 4, 4, 4, 1}},
      {"the same within twenty threads", seven_long_one_short, 15, 20, {}},
      {"one chain takes every core", {250}, 12, 24, {12}},
      {"at most sixteen threads", {1000}, 64, 128, {16}},
      {"at most one thread per eight frames", {20, 17}, 12, 24, {2, 2}},
      {"short chains keep one thread", {7, 3}, 8, 16, {1, 1}},
      {"one core", {250, 250}, 1, 4, {1, 1}},
      {"a limit of one thread per chain", {250, 250}, 8, 2, {1, 1}},
  };
  for (const Case& c : cases) {
    const std::vector<int> threads = cli::FrameThreadsFor(c.chains, c.cores, c.most_in_all);
    ASSERT_EQ(threads.size(), c.chains.size()) << c.label;
    if (!c.threads.empty()) {
      EXPECT_EQ(threads, c.threads) << c.label;
    }
    EXPECT_LE(std::accumulate(threads.begin(), threads.end(), 0), c.most_in_all) << c.label;
    for (std::size_t i = 0; i < threads.size(); ++i) {
      EXPECT_GE(threads[i], 1) << c.label;
      EXPECT_LE(threads[i], std::max<std::int64_t>(c.cores, 1)) << c.label;
      if (threads[i] > 1) {
        EXPECT_GE(c.chains[i] / threads[i], cli::kFramesPerThread) << c.label;
      }
      // Chains that start together: a longer one never has fewer threads.
      for (std::size_t j = 0; j < threads.size(); ++j) {
        if (static_cast<std::int64_t>(c.chains.size()) <= c.cores && c.chains[i] > c.chains[j]) {
          EXPECT_GE(threads[i], threads[j]) << c.label << ": chains " << i << " and " << j;
        }
      }
    }
  }
  const std::vector<int> within = cli::FrameThreadsFor(seven_long_one_short, 15, 20);
  EXPECT_EQ(std::accumulate(within.begin(), within.end(), 0), 20);
  EXPECT_EQ(within.back(), 1);
  // More tasks than cores: the longest chains get threads, the short ones end early anyway.
  const std::vector<std::int64_t> mixed{1,   200, 150, 100, 50,  250, 200, 150,
                                        100, 50,  250, 200, 150, 100, 50,  250};
  const std::vector<int> mixed_threads = cli::FrameThreadsFor(mixed, 15, 30);
  for (std::size_t i = 0; i < mixed.size(); ++i) {
    if (mixed[i] == 250) {
      EXPECT_GT(mixed_threads[i], 1) << "chain " << i;
    } else if (mixed[i] <= 100) {
      EXPECT_EQ(mixed_threads[i], 1) << "chain " << i;
    }
  }
  EXPECT_TRUE(cli::FrameThreadsFor({}, 8, 16).empty());
}

}  // namespace
