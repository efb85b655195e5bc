// How many threads each decoder of a plan runs. The plan's chains (the frames each task
// decodes, from its keyframe to its last target) start in order, one task per core, and a
// chain that would end after the others gets frame threads of its own: a model of how the
// decoders share the cores (frame_threads.cpp) gives each plan's time, and the fastest plan
// found by adding a thread at a time to the chain that ends last is taken. The longest chain is
// what a sheet waits for; each frame thread holds pictures of its own, so the threads in all
// have a limit.
#pragma once

#include <cstdint>
#include <vector>

namespace cli {

// Frame threads pay only along chains many times longer than their pipeline of a picture each.
constexpr std::int64_t kFramesPerThread = 8;
constexpr int kMaxThreadsPerDecoder = 16;

// The threads of each chain, in the chains' order, for a plan decoded on cores workers, with at
// most most_in_all threads in all (at least one per chain).
std::vector<int> FrameThreadsFor(const std::vector<std::int64_t>& chains, std::int64_t cores,
                                 std::int64_t most_in_all);

}  // namespace cli
