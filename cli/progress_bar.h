// The progress line on stderr while rendering: how far the sheets and their cells are (from
// the plug-in's progress reports) and how many frames were fetched and decoded. Drawn only
// when enabled, which the command does when stderr is a terminal and --quiet is not given.
#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>

namespace cli {

class ProgressBar {
 public:
  ProgressBar(bool enabled, std::FILE* out) : enabled_(enabled), out_(out) {}
  ~ProgressBar() { Finish(); }
  ProgressBar(const ProgressBar&) = delete;
  ProgressBar& operator=(const ProgressBar&) = delete;

  void StartSheet(std::int64_t index, std::int64_t sheets);
  void Cells(std::int64_t done, std::int64_t total);  // the plug-in finished cell done - 1
  void Frames(std::int64_t fetched, std::int64_t decoded);
  // Every sheet done: draws the full bar and ends the line.
  void Done();
  // Draws the state as it is and ends the line.
  void Finish();

  // The line as it would be drawn (for the tests).
  std::string Line() const;

 private:
  void Draw(bool force);

  bool enabled_;
  std::FILE* out_;
  bool drawn_ = false;
  std::int64_t sheet_ = 0, sheets_ = 1;
  std::int64_t cells_done_ = 0, cells_ = 0;
  std::int64_t fetched_ = 0, decoded_ = 0;
  std::chrono::steady_clock::time_point last_draw_{};
};

}  // namespace cli
