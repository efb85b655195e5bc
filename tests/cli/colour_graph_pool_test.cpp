// The colour stage's shared graphs: a graph is never lent to two converters at once, the one
// given back last is lent first, and trimming frees only graphs no converter has.
#include <gtest/gtest.h>

#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "cli/media_in/colour_graph_pool.h"

namespace {

TEST(ColourGraphPool, NeverLendsOneGraphToTwoConvertersAtOnce) {
  cli::ColourGraphPool pool;
  {
    const cli::ColourGraphPool::Loan a = pool.Lend();
    const cli::ColourGraphPool::Loan b = pool.Lend();
    EXPECT_NE(&a.graph(), &b.graph());
    EXPECT_EQ(pool.count(), 2u);
    EXPECT_EQ(pool.lent(), 2u);
  }
  EXPECT_EQ(pool.lent(), 0u);

  // Converters on threads of their own, each holding its graph a while: no graph is seen by two
  // of them at once, and no more graphs are made than there are converters.
  constexpr int kThreads = 6, kRounds = 400;
  std::mutex mutex;
  std::set<const cli::FilterGraph*> in_use;
  int shared = 0;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&] {
      for (int r = 0; r < kRounds; ++r) {
        const cli::ColourGraphPool::Loan loan = pool.Lend();
        {
          std::lock_guard<std::mutex> lock(mutex);
          if (!in_use.insert(&loan.graph()).second) ++shared;
        }
        std::this_thread::yield();
        std::lock_guard<std::mutex> lock(mutex);
        in_use.erase(&loan.graph());
      }
    });
  }
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(shared, 0);
  EXPECT_LE(pool.count(), static_cast<std::size_t>(kThreads));
  EXPECT_EQ(pool.lent(), 0u);
}

TEST(ColourGraphPool, LendsTheLastGivenBackAndTrimsOnlyIdleGraphs) {
  cli::ColourGraphPool pool;
  std::vector<std::size_t> counts;
  pool.set_on_count([&](std::size_t n) { counts.push_back(n); });
  const cli::FilterGraph* older = nullptr;
  const cli::FilterGraph* newer = nullptr;
  {
    const cli::ColourGraphPool::Loan first = pool.Lend();
    const cli::ColourGraphPool::Loan second = pool.Lend();
    const cli::ColourGraphPool::Loan third = pool.Lend();
    newer = &first.graph();  // given back last: loans end in the reverse order of their making
    older = &third.graph();
  }
  {
    const cli::ColourGraphPool::Loan again = pool.Lend();
    EXPECT_EQ(&again.graph(), newer);
  }

  const cli::ColourGraphPool::Loan held = pool.Lend();
  EXPECT_EQ(&held.graph(), newer);
  pool.Trim(2);  // of the two idle graphs, the one given back longest ago goes
  EXPECT_EQ(pool.count(), 2u);
  {
    const cli::ColourGraphPool::Loan other = pool.Lend();
    EXPECT_NE(&other.graph(), older);
    EXPECT_NE(&other.graph(), &held.graph());
  }
  pool.Trim(0);  // the graph on loan stays
  EXPECT_EQ(pool.count(), 1u);
  EXPECT_EQ(pool.lent(), 1u);
  EXPECT_EQ(counts, (std::vector<std::size_t>{0, 1, 2, 3, 2, 1}));
}

}  // namespace
