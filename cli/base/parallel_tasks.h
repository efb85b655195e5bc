// Independent pieces of one job run on several threads at once, the calling thread among them.
#pragma once

#include <cstddef>
#include <functional>

namespace cli {

// Runs task(0) to task(count - 1), each once, on up to `threads` threads (the caller's
// included): each thread takes the next task not yet taken. A task reports failure by returning
// false or throwing; the others still run. True when every task succeeded. When a thread cannot
// be started, the threads already running take its share.
bool RunTasks(std::size_t count, int threads, const std::function<bool(std::size_t)>& task);

}  // namespace cli
