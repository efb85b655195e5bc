#include "cli/program/progress_bar.h"

#include <algorithm>
#include <cmath>

#include "cli/base/url_secrets.h"

namespace cli {
namespace {

constexpr int kBarWidth = 30;
constexpr auto kRedrawInterval = std::chrono::milliseconds(100);

}  // namespace

std::string DurationText(double seconds) {
  const long long s = std::llround(std::max(seconds, 0.0));
  char text[32];
  if (s >= 3600) {
    std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", s / 3600, s / 60 % 60, s % 60);
  } else {
    std::snprintf(text, sizeof text, "%lld:%02lld", s / 60, s % 60);
  }
  return text;
}

ProgressBar::ProgressBar(bool enabled, std::FILE* out)
    : enabled_(enabled), out_(out), started_(std::chrono::steady_clock::now()) {}

void ProgressBar::SetInputs(std::int64_t inputs) {
  std::lock_guard<std::mutex> lock(mutex_);
  inputs_ = std::max<std::int64_t>(inputs, 1);
}

int ProgressBar::AddTask(std::int64_t frames) {
  std::lock_guard<std::mutex> lock(mutex_);
  tasks_.push_back(Task{std::max<std::int64_t>(frames, 0), 0, false});
  DrawLocked(false);
  return static_cast<int>(tasks_.size() - 1);
}

void ProgressBar::SetTaskFrames(int task, std::int64_t frames) {
  std::lock_guard<std::mutex> lock(mutex_);
  tasks_[static_cast<std::size_t>(task)].frames = std::max<std::int64_t>(frames, 0);
  DrawLocked(false);
}

void ProgressBar::RestartTask(int task, std::int64_t frames) {
  std::lock_guard<std::mutex> lock(mutex_);
  tasks_[static_cast<std::size_t>(task)] = Task{std::max<std::int64_t>(frames, 0), 0, false};
  DrawLocked(false);
}

void ProgressBar::SetDone(int task, std::int64_t frames_done) {
  std::lock_guard<std::mutex> lock(mutex_);
  Task& t = tasks_[static_cast<std::size_t>(task)];
  t.done = std::clamp<std::int64_t>(frames_done, t.done, t.frames);
  DrawLocked(false);
}

void ProgressBar::EndTask(int task, bool succeeded) {
  std::lock_guard<std::mutex> lock(mutex_);
  Task& t = tasks_[static_cast<std::size_t>(task)];
  if (succeeded)
    t.done = t.frames;
  else
    t.frames = t.done;
  t.ended = true;
  ++inputs_done_;
  DrawLocked(true);
}

void ProgressBar::Say(const std::string& line) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (enabled_ && drawn_) std::fputs("\r\x1b[K", out_);
  // Every note passes here: a URL's secrets stop here too.
  std::fprintf(out_, "%s\n", HideUrlSecrets(line).c_str());
  std::fflush(out_);
  if (enabled_ && drawn_) DrawLocked(true);
}

void ProgressBar::Finish() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!enabled_ || !drawn_) return;
  DrawLocked(true);
  std::fputc('\n', out_);
  std::fflush(out_);
  drawn_ = false;
  enabled_ = false;
}

std::string ProgressBar::Line(double elapsed_seconds) const {
  std::lock_guard<std::mutex> lock(mutex_);
  return LineLocked(elapsed_seconds);
}

std::string ProgressBar::LineLocked(double elapsed_seconds) const {
  std::int64_t frames = 0, done = 0;
  for (const Task& t : tasks_) {
    frames += t.frames;
    done += t.done;
  }
  const double fraction =
      frames > 0 ? std::clamp(static_cast<double>(done) / static_cast<double>(frames), 0.0, 1.0)
                 : 0.0;
  const int filled = static_cast<int>(fraction * kBarWidth);
  std::string line = "[" + std::string(static_cast<std::size_t>(filled), '#') +
                     std::string(static_cast<std::size_t>(kBarWidth - filled), ' ') + "] " +
                     std::to_string(static_cast<int>(fraction * 100.0)) + "%  frames " +
                     std::to_string(done) + "/" + std::to_string(frames) + "  " +
                     DurationText(elapsed_seconds) + " elapsed";
  if (done > 0 && elapsed_seconds > 0) {
    const double rate = static_cast<double>(done) / elapsed_seconds;
    char text[32];
    std::snprintf(text, sizeof text, "  %.1f frames/s", rate);
    line += text;
    if (done < frames)
      line += "  " + DurationText(static_cast<double>(frames - done) / rate) + " left";
  }
  if (inputs_ > 1)
    line += "  inputs " + std::to_string(inputs_done_) + "/" + std::to_string(inputs_);
  return line;
}

void ProgressBar::DrawLocked(bool force) {
  if (!enabled_) return;
  const auto now = std::chrono::steady_clock::now();
  if (!force && drawn_ && now - last_draw_ < kRedrawInterval) return;
  last_draw_ = now;
  drawn_ = true;
  const double elapsed = std::chrono::duration<double>(now - started_).count();
  std::fprintf(out_, "\r%s\x1b[K", LineLocked(elapsed).c_str());
  std::fflush(out_);
}

}  // namespace cli
