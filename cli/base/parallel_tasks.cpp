#include "cli/base/parallel_tasks.h"

#include <algorithm>
#include <atomic>
#include <system_error>
#include <thread>
#include <vector>

namespace cli {

bool RunTasks(std::size_t count, int threads, const std::function<bool(std::size_t)>& task) {
  std::atomic<std::size_t> next{0};
  std::atomic<bool> failed{false};
  const auto work = [&] {
    for (std::size_t i = next++; i < count; i = next++) {
      bool ok = false;
      try {
        ok = task(i);
      } catch (...) {  // a worker's exception must not reach std::terminate
        ok = false;
      }
      if (!ok) failed = true;
    }
  };
  const std::size_t helpers =
      std::min<std::size_t>(count, static_cast<std::size_t>(std::max(threads, 1))) - (count > 0);
  std::vector<std::thread> started;
  try {
    started.reserve(helpers);
    for (std::size_t i = 0; i < helpers; ++i) started.emplace_back(work);
  } catch (const std::exception&) {
    // fewer threads (system_error, or no memory for the list): the running ones take the rest
  }
  work();
  for (std::thread& t : started) t.join();
  return !failed;
}

}  // namespace cli
