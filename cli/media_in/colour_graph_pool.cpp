#include "cli/media_in/colour_graph_pool.h"

#include <utility>

namespace cli {

ColourGraphPool::Loan::~Loan() {
  if (pool_ != nullptr) pool_->GiveBack(std::move(graph_));
}

ColourGraphPool::Loan ColourGraphPool::Lend() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!idle_.empty()) {
    std::unique_ptr<FilterGraph> graph = std::move(idle_.back());
    idle_.pop_back();
    return Loan(this, std::move(graph));
  }
  // Room for every graph to come back is made now, so that giving one back cannot fail.
  idle_.reserve(count_ + 1);
  auto graph = std::make_unique<FilterGraph>();
  ++count_;
  Counted();
  return Loan(this, std::move(graph));
}

void ColourGraphPool::GiveBack(std::unique_ptr<FilterGraph> graph) {
  std::lock_guard<std::mutex> lock(mutex_);
  idle_.push_back(std::move(graph));
}

void ColourGraphPool::Trim(std::size_t keep) {
  for (;;) {
    std::unique_ptr<FilterGraph> freed;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (count_ <= keep || idle_.empty()) return;
      freed = std::move(idle_.front());
      idle_.erase(idle_.begin());
      --count_;
      Counted();
    }
    freed.reset();  // its frame pools go back to the system here, beside the other threads
  }
}

void ColourGraphPool::Counted() {
  if (on_count_) on_count_(count_);
}

std::size_t ColourGraphPool::count() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return count_;
}

std::size_t ColourGraphPool::lent() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return count_ - idle_.size();
}

void ColourGraphPool::set_on_count(std::function<void(std::size_t)> on_count) {
  std::lock_guard<std::mutex> lock(mutex_);
  on_count_ = std::move(on_count);
  Counted();
}

}  // namespace cli
