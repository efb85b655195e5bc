/*
 * Each lane thread claims the next frame, renders it on its own session and files the result in
 * done_, from which Next takes sheets in frame order. mutex_ guards the counters, done_ and
 * stopping_; changed_ wakes the taker when a sheet is filed and the lanes when one is taken. Next
 * is meant to be called once per frame of the range, since no lane files a sheet past last_.
 */
#include "cli/effect/sheet_lanes.h"

#include <algorithm>
#include <system_error>
#include <utility>

namespace cli {

std::int64_t LanesWithin(std::size_t room, std::size_t writer, std::size_t lane,
                         std::int64_t most) {
  if (most < 1) return 1;
  if (lane == 0) return most;
  // A writer larger than the room leaves 0 instead of wrapping round. Room 1000, writer 200 and
  // lane 300 fit 800 / 300 = 2 lanes.
  const std::size_t left = room > writer ? room - writer : 0;
  const std::size_t fit = left / lane;
  return fit >= static_cast<std::size_t>(most)
             ? most
             : std::max<std::int64_t>(1, static_cast<std::int64_t>(fit));
}

SheetLanes::SheetLanes(std::vector<EffectSession*> sessions, std::int64_t first, std::int64_t last)
    : last_(last),
      ahead_(2 * static_cast<std::int64_t>(sessions.size())),
      next_render_(first),
      next_out_(first) {
  for (EffectSession* session : sessions) {
    try {
      threads_.emplace_back(&SheetLanes::Run, this, session);
    } catch (const std::system_error&) {
      // The lanes already started can render the whole range, as frames are claimed one by one and
      // not dealt out beforehand.
      break;
    }
  }
}

SheetLanes::~SheetLanes() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  changed_.notify_all();
  for (std::thread& t : threads_) t.join();
}

void SheetLanes::Run(EffectSession* session) {
  std::unique_lock<std::mutex> lock(mutex_);
  std::int64_t frame = -1;
  try {
    for (;;) {
      changed_.wait(lock, [&] {
        // With 3 sessions ahead_ is 6, so while sheet 10 is awaited the lanes may claim up to 15.
        return stopping_ || next_render_ > last_ || next_render_ < next_out_ + ahead_;
      });
      if (stopping_ || next_render_ > last_) return;
      // Claimed under the lock, so no two lanes get the same frame; the render itself runs
      // unlocked.
      frame = next_render_++;
      lock.unlock();
      Done done;
      done.status = session->Render(frame, &done.sheet);
      lock.lock();
      done_[frame] = std::move(done);
      frame = -1;
      changed_.notify_all();
    }
  } catch (...) {
    // Out of memory: the sheet this lane had fails, and so does every later one, so that the
    // taker stops there.
    if (!lock.owns_lock()) lock.lock();
    if (frame >= 0) {
      // The failed store may have left an empty entry, which emplace would not replace.
      done_.erase(frame);
      Done failed;
      failed.status = Status::Error("out of memory while rendering the sheet at frame " +
                                    std::to_string(frame));
      try {
        done_.emplace(frame, std::move(failed));
      } catch (...) {
        stopping_ = true;
      }
    }
    changed_.notify_all();
  }
}

Status SheetLanes::Next(std::unique_ptr<headless::OwnedWorld>* sheet) {
  std::unique_lock<std::mutex> lock(mutex_);
  if (threads_.empty()) return Status::Error("no thread could be started to render the sheets");
  changed_.wait(lock, [&] { return done_.count(next_out_) != 0 || stopping_; });
  // A sheet already filed is still handed out after stopping_; the error is for a missing one.
  if (done_.count(next_out_) == 0) return Status::Error("out of memory while rendering the sheets");
  auto it = done_.find(next_out_);
  Status status = std::move(it->second.status);
  *sheet = std::move(it->second.sheet);
  done_.erase(it);
  ++next_out_;
  changed_.notify_all();
  if (status.ok() && *sheet == nullptr) return Status::Error("the host produced no output world");
  return status;
}

}  // namespace cli
