/*
 * Keeps frame counts for a set of tasks and draws them as one line that overwrites itself. Reports
 * from the rendering threads and the ticker thread change or read the shared state under one
 * mutex; the methods ending in Locked expect the caller to hold it, since it cannot be locked
 * twice. Most reports update a task, feed the summed count to the time estimate and redraw if
 * enough time has passed. Finish stops the ticker and ends drawing for good.
 */
#include "cli/program/progress_bar.h"

#include <algorithm>
#include <cmath>
#include <system_error>

#include "cli/base/url_secrets.h"

namespace cli {
namespace {

constexpr int kBarWidth = 30;
constexpr double kRedrawSeconds = 0.1;
constexpr auto kTickInterval = std::chrono::seconds(1);

SecondsClock SinceNow() {
  const auto started = std::chrono::steady_clock::now();
  return [started] {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  };
}

}  // namespace

std::string DurationText(double seconds) {
  // Rounding comes before the split into fields, so 59.6 gives "1:00" and not "0:60".
  const long long s = std::llround(std::max(seconds, 0.0));
  char text[32];
  if (s >= 3600) {
    std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", s / 3600, s / 60 % 60, s % 60);
  } else {
    std::snprintf(text, sizeof text, "%lld:%02lld", s / 60, s % 60);
  }
  return text;
}

void RemainingTime::Sample(double now, std::int64_t done) {
  // Measured from the first frame done: loading and opening are no part of the rate.
  if (!started_ || done < last_done_) {
    // While nothing is done this stays false, so each call moves the starting moment forward.
    started_ = done > 0;
    has_rate_ = false;
    first_time_ = last_time_ = now;
    last_done_ = done;
    return;
  }
  const double elapsed = now - last_time_;
  // Nothing is stored on this path, so the frames of a short gap count in the next sample.
  if (elapsed < kSampleSeconds) return;
  const double rate = static_cast<double>(done - last_done_) / elapsed;
  // Until a time constant has been measured, the plain average of the whole measured time (each
  // sample weighed by its share of it), so that the first samples do not count for more.
  const double weight = has_rate_ ? std::max(1.0 - std::exp(-elapsed / kSmoothingSeconds),
                                             elapsed / (now - first_time_))
                                  : 1.0;
  // With samples 0.5 s apart, the second has weight max(0.061, 0.5 / 1.0) = 0.5: rates of 10 and
  // then 20 give 15. After about 8 s the share of the time falls below 0.061 and the exponential
  // weight takes over.
  rate_ += weight * (rate - rate_);
  has_rate_ = true;
  last_time_ = now;
  last_done_ = done;
}

double RemainingTime::SecondsLeft(std::int64_t done, std::int64_t frames) const {
  if (!has_rate_ || rate_ <= 0 || frames <= 0 || done >= frames) return -1;
  if (last_time_ - first_time_ < kMinMeasuredSeconds) return -1;
  if (static_cast<double>(done) < kMinFraction * static_cast<double>(frames)) return -1;
  return static_cast<double>(frames - done) / rate_;
}

ProgressBar::ProgressBar(bool enabled, std::FILE* out, SecondsClock clock)
    : enabled_(enabled), out_(out), clock_(clock ? std::move(clock) : SinceNow()) {
  if (!enabled_) return;
  try {
    // Started in the body, when every member that Tick uses has been constructed.
    ticker_ = std::thread(&ProgressBar::Tick, this);
  } catch (const std::system_error&) {
    // Without the thread the bar is drawn only as work is reported.
  }
}

void ProgressBar::Tick() {
  std::unique_lock<std::mutex> lock(mutex_);
  while (!stopping_) {
    // The wait releases the mutex, so reports go on meanwhile. Waking early does no harm:
    // stopping_ is checked again and DrawLocked limits the redraws.
    tick_.wait_for(lock, kTickInterval);
    if (!stopping_ && drawn_) DrawLocked(false);
  }
}

void ProgressBar::SetInputs(std::int64_t inputs) {
  std::lock_guard<std::mutex> lock(mutex_);
  inputs_ = std::max<std::int64_t>(inputs, 1);
}

int ProgressBar::AddTask(std::int64_t frames) {
  std::lock_guard<std::mutex> lock(mutex_);
  tasks_.push_back(Task{std::max<std::int64_t>(frames, 0), 0, false, "", clock_()});
  DrawLocked(false);
  // Tasks are only ever appended, so this index stays valid for the whole run.
  return static_cast<int>(tasks_.size() - 1);
}

void ProgressBar::SetTaskName(int task, const std::string& name) {
  std::lock_guard<std::mutex> lock(mutex_);
  tasks_[static_cast<std::size_t>(task)].name = name;
}

void ProgressBar::SetTaskFrames(int task, std::int64_t frames) {
  std::lock_guard<std::mutex> lock(mutex_);
  tasks_[static_cast<std::size_t>(task)].frames = std::max<std::int64_t>(frames, 0);
  DrawLocked(false);
}

void ProgressBar::RestartTask(int task, std::int64_t frames) {
  std::lock_guard<std::mutex> lock(mutex_);
  Task& t = tasks_[static_cast<std::size_t>(task)];
  t.frames = std::max<std::int64_t>(frames, 0);
  t.done = 0;
  t.ended = false;
  t.moved = clock_();
  // If the reset lowers the total below the last sample, the estimate starts over here.
  SampleLocked();
  DrawLocked(false);
}

void ProgressBar::SetDone(int task, std::int64_t frames_done) {
  std::lock_guard<std::mutex> lock(mutex_);
  Task& t = tasks_[static_cast<std::size_t>(task)];
  // With 40 of 100 done, a report of 30 leaves 40 and one of 120 gives 100.
  const std::int64_t done = std::clamp<std::int64_t>(frames_done, t.done, t.frames);
  // Repeating the same count does not reset the waiting time.
  if (done > t.done) t.moved = clock_();
  t.done = done;
  SampleLocked();
  DrawLocked(false);
}

void ProgressBar::EndTask(int task, bool succeeded) {
  std::lock_guard<std::mutex> lock(mutex_);
  Task& t = tasks_[static_cast<std::size_t>(task)];
  // A task that fails at 30 of 100 frames counts as 30 of 30, so the bar can still reach its end.
  if (succeeded)
    t.done = t.frames;
  else
    t.frames = t.done;
  t.ended = true;
  ++inputs_done_;
  SampleLocked();
  DrawLocked(true);
}

void ProgressBar::Say(const std::string& line) {
  std::lock_guard<std::mutex> lock(mutex_);
  // Erases the bar first, or the tail of a longer bar would remain after the note.
  if (enabled_ && drawn_) std::fputs("\r\x1b[K", out_);
  // Every note passes here: a URL's secrets stop here too.
  std::fprintf(out_, "%s\n", HideUrlSecrets(line).c_str());
  std::fflush(out_);
  if (enabled_ && drawn_) DrawLocked(true);
}

void ProgressBar::Finish() {
  {
    // The lock must be released before the join: Tick needs the mutex to wake and see stopping_. A
    // second call, as from the destructor, finds nothing drawn and no thread to join.
    std::lock_guard<std::mutex> lock(mutex_);
    if (enabled_ && drawn_) {
      std::fputs("\r\x1b[K", out_);
      std::fflush(out_);
    }
    drawn_ = false;
    enabled_ = false;
    stopping_ = true;
  }
  tick_.notify_all();
  if (ticker_.joinable()) ticker_.join();
}

std::string ProgressBar::Line(double now) const {
  std::lock_guard<std::mutex> lock(mutex_);
  return LineLocked(now);
}

void ProgressBar::SampleLocked() {
  std::int64_t done = 0;
  for (const Task& t : tasks_) done += t.done;
  remaining_.Sample(clock_(), done);
}

// The frames of the whole run: those of the inputs begun, and for each input not yet begun as
// many as the begun ones have on average.
std::int64_t ProgressBar::ProjectedFramesLocked(std::int64_t frames) const {
  const auto begun = static_cast<std::int64_t>(tasks_.size());
  if (begun == 0 || inputs_ <= begun) return frames;
  // With 2 of 5 inputs begun and 300 frames between them, this gives 300 + 3 * 300 / 2 = 750.
  // Multiplying first keeps the division from losing the fraction early.
  return frames + (inputs_ - begun) * frames / begun;
}

// The input waited for longest, when that is kWaitingSeconds or more.
std::string ProgressBar::WaitingLocked(double now) const {
  const Task* longest = nullptr;
  for (const Task& t : tasks_) {
    if (t.ended || t.name.empty() || now - t.moved < kWaitingSeconds) continue;
    // The earliest last progress means the longest wait.
    if (longest == nullptr || t.moved < longest->moved) longest = &t;
  }
  if (longest == nullptr) return "";
  return "  waiting for " + longest->name + " for " + DurationText(now - longest->moved);
}

std::string ProgressBar::LineLocked(double now) const {
  std::int64_t frames = 0, done = 0;
  for (const Task& t : tasks_) {
    frames += t.frames;
    done += t.done;
  }
  const double fraction =
      frames > 0 ? std::clamp(static_cast<double>(done) / static_cast<double>(frames), 0.0, 1.0)
                 : 0.0;
  // Truncated, so 999 of 1000 frames shows 29 marks and 99%; the full bar waits for the last
  // frame.
  const int filled = static_cast<int>(fraction * kBarWidth);
  std::string line = "[" + std::string(static_cast<std::size_t>(filled), '#') +
                     std::string(static_cast<std::size_t>(kBarWidth - filled), ' ') + "] " +
                     std::to_string(static_cast<int>(fraction * 100.0)) + "%  frames " +
                     std::to_string(done) + "/" + std::to_string(frames) + "  " +
                     DurationText(now) + " elapsed";
  if (done > 0 && now > 0) {
    char text[32];
    // This is the average since the clock's zero, loading included, so it can disagree with the
    // smoothed rate behind the time left.
    std::snprintf(text, sizeof text, "  %.1f frames/s", static_cast<double>(done) / now);
    line += text;
    // Only the time left counts inputs not yet begun; the percentage and the frame total cover the
    // begun ones.
    const double left = remaining_.SecondsLeft(done, ProjectedFramesLocked(frames));
    if (left >= 0) line += "  " + DurationText(left) + " left";
  }
  if (inputs_ > 1)
    line += "  inputs " + std::to_string(inputs_done_) + "/" + std::to_string(inputs_);
  return line + WaitingLocked(now);
}

void ProgressBar::DrawLocked(bool force) {
  if (!enabled_) return;
  const double now = clock_();
  if (!force && drawn_ && now - last_draw_ < kRedrawSeconds) return;
  // Sampling on ticks too lets a stall pull the rate down, so the time left grows while no frames
  // arrive.
  SampleLocked();
  last_draw_ = now;
  drawn_ = true;
  // The erase after the text removes what a longer previous line left behind.
  std::fprintf(out_, "\r%s\x1b[K", LineLocked(now).c_str());
  std::fflush(out_);
}

}  // namespace cli
