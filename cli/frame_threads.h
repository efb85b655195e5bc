// How many threads each decoder of a plan runs: the plan's chains (the frames each task decodes,
// from its keyframe to its last target) start on one thread each, and the cores that no task
// takes at the start go, one at a time, as frame threads to the chain with the most frames per
// thread, while it has enough frames to fill them. The longest chain is what a sheet waits for;
// threads beyond the cores would only slow every chain down, and each frame thread holds
// pictures of its own.
#pragma once

#include <cstdint>
#include <vector>

namespace cli {

// Frame threads pay only along chains many times longer than their pipeline of a picture each.
constexpr std::int64_t kFramesPerThread = 8;
constexpr int kMaxThreadsPerDecoder = 16;

// The threads of each chain, in the chains' order, for a plan decoded on cores workers.
std::vector<int> FrameThreadsFor(const std::vector<std::int64_t>& chains, std::int64_t cores);

}  // namespace cli
