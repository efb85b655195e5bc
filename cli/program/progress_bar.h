// The progress line on stderr while rendering: frames drawn of all the run will draw, the time
// so far, the rate and the time left, and with many inputs how many are done. Each input is a
// task that reports its own frames; tasks may run on several threads at once. Drawn only when
// enabled, which the command does when stderr is a terminal and --quiet is not given; then it is
// also drawn once a second without news, so that an input that gives nothing for a long time
// is named while it is waited for.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace cli {

// Seconds since a fixed moment: the bar's clock (the tests give one of their own).
using SecondsClock = std::function<double()>;

// The time left of a run, from the rate of its recent work: the frames done sampled at least
// kSampleSeconds apart, each sample's rate weighed in exponentially (a time constant of
// kSmoothingSeconds; before that much has been measured, the average of all of it), so that a
// slow start or a burst moves the estimate only gradually.
class RemainingTime {
 public:
  static constexpr double kSampleSeconds = 0.5;
  static constexpr double kSmoothingSeconds = 8.0;
  // Not shown before this much time of measured work and this fraction of the whole.
  static constexpr double kMinMeasuredSeconds = 3.0;
  static constexpr double kMinFraction = 0.02;

  // done frames at time now; fewer than before (a task started over) starts the sampling over.
  void Sample(double now, std::int64_t done);
  // Seconds left for frames - done at the smoothed rate; negative while it means nothing yet.
  double SecondsLeft(std::int64_t done, std::int64_t frames) const;

 private:
  bool started_ = false, has_rate_ = false;
  double first_time_ = 0, last_time_ = 0;
  std::int64_t last_done_ = 0;
  double rate_ = 0;  // frames a second
};

class ProgressBar {
 public:
  // clock: the time the line shows; by default the seconds since the bar was made.
  ProgressBar(bool enabled, std::FILE* out, SecondsClock clock = {});
  ~ProgressBar() { Finish(); }
  ProgressBar(const ProgressBar&) = delete;
  ProgressBar& operator=(const ProgressBar&) = delete;

  // How many inputs the run has (shown when more than one).
  void SetInputs(std::int64_t inputs);
  // A task that will draw frames frames; returns its number.
  int AddTask(std::int64_t frames);
  // What the task reads, as the line names it while waiting for it.
  void SetTaskName(int task, const std::string& name);
  // The task's whole count, once it is known exactly.
  void SetTaskFrames(int task, std::int64_t frames);
  // The task starts over with frames to go (after a first step counted in other units).
  void RestartTask(int task, std::int64_t frames);
  void SetDone(int task, std::int64_t frames_done);
  // A finished task; one that failed leaves its frames not drawn out of the total.
  void EndTask(int task, bool succeeded);
  // A line of text above the bar (the bar is drawn again below it).
  void Say(const std::string& line);
  // Clears the bar, which is never drawn again: the lines said from now on stand alone.
  void Finish();

  // The line at time now of the bar's clock (for the tests).
  std::string Line(double now) const;

  // A task that has made no progress for this long is named on the line.
  static constexpr double kWaitingSeconds = 30.0;

 private:
  struct Task {
    std::int64_t frames = 0, done = 0;
    bool ended = false;
    std::string name;
    double moved = 0;  // when it last made progress (or started)
  };
  void DrawLocked(bool force);
  std::string LineLocked(double now) const;
  std::string WaitingLocked(double now) const;
  std::int64_t ProjectedFramesLocked(std::int64_t frames) const;
  void SampleLocked();
  void Tick();

  mutable std::mutex mutex_;
  bool enabled_;
  std::FILE* out_;
  SecondsClock clock_;
  bool drawn_ = false;
  std::int64_t inputs_ = 1, inputs_done_ = 0;
  std::vector<Task> tasks_;
  RemainingTime remaining_;
  double last_draw_ = -1;
  // The redraw once a second while enabled.
  std::condition_variable tick_;
  bool stopping_ = false;
  std::thread ticker_;
};

// "0:07" or "1:02:03".
std::string DurationText(double seconds);

}  // namespace cli
