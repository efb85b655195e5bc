/*
 * Deals out spare cores greedily, one per round, each to the chain with the most frames per
 * thread.
 */
#include "cli/frame_threads.h"

#include <algorithm>

namespace cli {

std::vector<int> FrameThreadsFor(const std::vector<std::int64_t>& chains, std::int64_t cores) {
  std::vector<int> threads(chains.size(), 1);
  const std::int64_t running =
      std::min<std::int64_t>(cores, static_cast<std::int64_t>(chains.size()));
  // Chains of 100 and 30 on 4 cores leave 2 spare, and both go to the first: 3 and 1.
  for (std::int64_t spare = cores - running; spare > 0; --spare) {
    std::size_t longest = chains.size();
    for (std::size_t i = 0; i < chains.size(); ++i) {
      // A chain of 20 may have 2 threads (20 / 2 = 10) but not 3 (20 / 3 = 6).
      if (threads[i] >= kMaxThreadsPerDecoder || chains[i] / (threads[i] + 1) < kFramesPerThread) {
        continue;
      }
      // More frames per thread than the one held: chains[i] / threads[i] > held / its threads.
      if (longest == chains.size() || chains[i] * threads[longest] > chains[longest] * threads[i]) {
        longest = i;
      }
    }
    if (longest == chains.size()) break;
    ++threads[longest];
  }
  return threads;
}

}  // namespace cli
