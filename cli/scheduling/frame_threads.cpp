#include "cli/scheduling/frame_threads.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace cli {
namespace {

// A decoder's speed with t frame threads, in decoders of one thread, as measured on 1080p H.264
// chains of x264's defaults with the cores to spare: each picture waits on the rows of the
// pictures it refers to, so every thread adds less than the one before.
double Speed(int threads) {
  struct Point {
    int threads;
    double speed;
  };
  static constexpr Point kMeasured[] = {{1, 1.0}, {2, 1.2}, {3, 1.45}, {4, 1.7},
                                        {6, 2.2}, {8, 2.6}, {15, 3.3}, {16, 3.35}};
  const Point* above = std::begin(kMeasured) + 1;
  while (above + 1 != std::end(kMeasured) && above->threads < threads) ++above;
  const Point& below = *(above - 1);
  return below.speed + (above->speed - below.speed) * (threads - below.threads) /
                           static_cast<double>(above->threads - below.threads);
}

// The cores a decoder keeps busy: its speed, and with frame threads about 30% more for their
// hand-overs (the same chain took 1.3x the CPU time on 2 to 15 threads).
double Demand(int threads) { return threads == 1 ? 1.0 : 1.3 * Speed(threads); }

// What each running decoder gets of its speed when together they ask for more than the cores:
// their threads take turns, and a frame thread put aside holds up the pictures that wait on it,
// so the loss grows faster than the excess (fitted to eight chains on 15 cores with 3 to 6
// threads each).
double Share(double demand, std::int64_t cores) {
  const double over = static_cast<double>(cores) / demand;
  return over >= 1.0 ? 1.0 : std::pow(over, 1.4);
}

// When each chain is done, in frames of one thread's decoding: tasks start in their order on
// cores workers, and the running ones share the cores when they ask for more than there are.
std::vector<double> Finishes(const std::vector<std::int64_t>& chains,
                             const std::vector<int>& threads, std::int64_t cores) {
  std::vector<double> left(chains.begin(), chains.end());
  std::vector<double> done(chains.size(), 0.0);
  std::vector<std::size_t> running;
  std::size_t next = 0;
  double now = 0.0;
  const auto fill = [&] {
    while (next < chains.size() && static_cast<std::int64_t>(running.size()) < cores) {
      running.push_back(next++);
    }
  };
  fill();
  while (!running.empty()) {
    double demand = 0.0;
    for (std::size_t i : running) demand += Demand(threads[i]);
    const double share = Share(demand, cores);
    double step = -1.0;
    for (std::size_t i : running) {
      const double t = left[i] / (Speed(threads[i]) * share);
      if (step < 0.0 || t < step) step = t;
    }
    now += step;
    std::vector<std::size_t> still;
    for (std::size_t i : running) {
      left[i] -= step * Speed(threads[i]) * share;
      if (left[i] <= 1e-9 * static_cast<double>(chains[i]) + 1e-12) {
        done[i] = now;
      } else {
        still.push_back(i);
      }
    }
    running.swap(still);
    fill();
  }
  return done;
}

}  // namespace

std::vector<int> FrameThreadsFor(const std::vector<std::int64_t>& chains, std::int64_t cores,
                                 std::int64_t most_in_all) {
  std::vector<int> threads(chains.size(), 1);
  if (chains.empty() || cores < 2) return threads;
  std::int64_t all = static_cast<std::int64_t>(chains.size());
  const int most = static_cast<int>(std::min<std::int64_t>(cores, kMaxThreadsPerDecoder));
  std::vector<int> best = threads;
  std::vector<double> finishes = Finishes(chains, threads, cores);
  double best_time = *std::max_element(finishes.begin(), finishes.end());
  // A thread at a time to the chain that ends last, keeping the fastest plan seen: equal
  // chains gain only once each has its thread more, so the walk goes on past plans that are no
  // faster, until that chain can take no more.
  for (;;) {
    const std::size_t last = static_cast<std::size_t>(
        std::max_element(finishes.begin(), finishes.end()) - finishes.begin());
    if (all >= most_in_all || threads[last] >= most ||
        chains[last] / (threads[last] + 1) < kFramesPerThread) {
      break;
    }
    ++threads[last];
    ++all;
    finishes = Finishes(chains, threads, cores);
    const double time = *std::max_element(finishes.begin(), finishes.end());
    if (time < best_time * (1.0 - 1e-9)) {
      best_time = time;
      best = threads;
    }
  }
  return best;
}

}  // namespace cli
