// The progress line on stderr while rendering: frames drawn of all the run will draw, the time
// so far, the rate and the time left, and with many inputs how many are done. Each input is a
// task that reports its own frames; tasks may run on several threads at once. Drawn only when
// enabled, which the command does when stderr is a terminal and --quiet is not given.
#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

namespace cli {

class ProgressBar {
 public:
  ProgressBar(bool enabled, std::FILE* out);
  ~ProgressBar() { Finish(); }
  ProgressBar(const ProgressBar&) = delete;
  ProgressBar& operator=(const ProgressBar&) = delete;

  // How many inputs the run has (shown when more than one).
  void SetInputs(std::int64_t inputs);
  // A task that will draw frames frames; returns its number.
  int AddTask(std::int64_t frames);
  // The task's whole count, once it is known exactly.
  void SetTaskFrames(int task, std::int64_t frames);
  // The task starts over with frames to go (after a first step counted in other units).
  void RestartTask(int task, std::int64_t frames);
  void SetDone(int task, std::int64_t frames_done);
  // A finished task; one that failed leaves its frames not drawn out of the total.
  void EndTask(int task, bool succeeded);
  // A line of text above the bar (the bar is drawn again below it).
  void Say(const std::string& line);
  // Draws the state as it is and ends the line.
  void Finish();

  // The line for a run elapsed_seconds old (for the tests).
  std::string Line(double elapsed_seconds) const;

 private:
  struct Task {
    std::int64_t frames = 0, done = 0;
    bool ended = false;
  };
  void DrawLocked(bool force);
  std::string LineLocked(double elapsed_seconds) const;

  mutable std::mutex mutex_;
  bool enabled_;
  std::FILE* out_;
  bool drawn_ = false;
  std::int64_t inputs_ = 1, inputs_done_ = 0;
  std::vector<Task> tasks_;
  std::chrono::steady_clock::time_point started_;
  std::chrono::steady_clock::time_point last_draw_{};
};

// "0:07" or "1:02:03".
std::string DurationText(double seconds);

}  // namespace cli
