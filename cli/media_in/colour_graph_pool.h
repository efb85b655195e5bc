// The colour stage's graphs for one stream, lent to whichever converter converts a frame and
// given back when it is done, so that only as many graphs exist as conversions run at once. A
// tone-mapping graph holds frame pools of about 30 bytes a pixel (two float pictures and a
// 16-bit one), page-faulted in as it is first used: the converters of a stream share those few
// instead of each making its own, used once or twice and thrown away at the end.
//
// A graph is lent to one converter at a time; the one given back last is lent first, as its
// pages are the likeliest still in memory.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "cli/media_in/filter_graph.h"

namespace cli {

class ColourGraphPool {
 public:
  ColourGraphPool() = default;
  ColourGraphPool(const ColourGraphPool&) = delete;
  ColourGraphPool& operator=(const ColourGraphPool&) = delete;

  // A graph on loan: the pool's again when the loan ends.
  class Loan {
   public:
    Loan(Loan&& other) noexcept : pool_(other.pool_), graph_(std::move(other.graph_)) {
      other.pool_ = nullptr;
    }
    Loan& operator=(Loan&&) = delete;
    ~Loan();
    FilterGraph& graph() const { return *graph_; }

   private:
    friend class ColourGraphPool;
    Loan(ColourGraphPool* pool, std::unique_ptr<FilterGraph> graph)
        : pool_(pool), graph_(std::move(graph)) {}
    ColourGraphPool* pool_;
    std::unique_ptr<FilterGraph> graph_;
  };

  // A graph no other converter has (a new one when all are lent). May throw std::bad_alloc.
  Loan Lend();
  // Frees graphs not on loan, the ones given back longest ago first, until keep are left (or
  // all left are on loan); on the caller's thread, outside the pool's lock.
  void Trim(std::size_t keep);

  // The graphs there are, lent or not: what the pool holds in memory.
  std::size_t count() const;
  std::size_t lent() const;
  // Called at once with the count of graphs, then with the new count each time it changes;
  // always with the pool's lock held, so it must not call back into the pool.
  void set_on_count(std::function<void(std::size_t)> on_count);

 private:
  void GiveBack(std::unique_ptr<FilterGraph> graph);
  void Counted();

  mutable std::mutex mutex_;
  std::vector<std::unique_ptr<FilterGraph>> idle_;  // the last given back at the end
  std::size_t count_ = 0;
  std::function<void(std::size_t)> on_count_;
};

}  // namespace cli
