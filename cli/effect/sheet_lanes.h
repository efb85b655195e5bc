// The sheets of a range rendered side by side, one effect session per lane (the plug-in renders
// on several instances at once), and handed out in order. A lane runs at most a few sheets ahead
// of the one handed out, so that finished sheets do not pile up.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "cli/base/status.h"
#include "cli/effect/effect_session.h"
#include "headless/world.h"

namespace cli {

// How many lanes, of at most `most`, fit in room bytes beside an encoder of writer bytes when each
// lane holds lane bytes: one at least, however little room there is.
std::int64_t LanesWithin(std::size_t room, std::size_t writer, std::size_t lane, std::int64_t most);

class SheetLanes {
 public:
  // Renders the sheets at frames first to last on the sessions, which outlive this.
  SheetLanes(std::vector<EffectSession*> sessions, std::int64_t first, std::int64_t last);
  ~SheetLanes();  // stops the lanes and waits for them
  SheetLanes(const SheetLanes&) = delete;
  SheetLanes& operator=(const SheetLanes&) = delete;

  // The next sheet in order (waits for it); a failed render gives its status.
  Status Next(std::unique_ptr<headless::OwnedWorld>* sheet);
  std::size_t lanes() const { return threads_.size(); }

 private:
  struct Done {
    Status status = Status::Ok();
    std::unique_ptr<headless::OwnedWorld> sheet;
  };
  void Run(EffectSession* session);

  std::int64_t last_;
  std::int64_t ahead_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::int64_t next_render_;
  std::int64_t next_out_;
  bool stopping_ = false;
  std::map<std::int64_t, Done> done_;
  std::vector<std::thread> threads_;
};

}  // namespace cli
