/*
 * Keeps one terminal line up to date from counters that StartSheet, Cells and Frames store. Their
 * draws are skipped when they follow the last one too closely, so the newest state is certain to
 * appear only when Finish forces a draw. Finish also disables a bar that has been drawn, which
 * makes the destructor's second call harmless.
 */
#include "cli/progress_bar.h"

#include <algorithm>

namespace cli {
namespace {

constexpr int kBarWidth = 30;
constexpr auto kRedrawInterval = std::chrono::milliseconds(50);

}  // namespace

void ProgressBar::StartSheet(std::int64_t index, std::int64_t sheets) {
  sheet_ = index;
  // Line divides by sheets_, so it must stay at least 1.
  sheets_ = std::max<std::int64_t>(sheets, 1);
  cells_done_ = 0;
  Draw(false);
}

void ProgressBar::Cells(std::int64_t done, std::int64_t total) {
  cells_done_ = done;
  cells_ = total;
  Draw(false);
}

void ProgressBar::Frames(std::int64_t fetched, std::int64_t decoded) {
  fetched_ = fetched;
  decoded_ = decoded;
  Draw(false);
}

void ProgressBar::Done() {
  sheet_ = sheets_;
  cells_done_ = cells_;
  Finish();
}

void ProgressBar::Finish() {
  if (!enabled_ || !drawn_) return;
  Draw(true);
  std::fputc('\n', out_);
  std::fflush(out_);
  drawn_ = false;
  enabled_ = false;
}

std::string ProgressBar::Line() const {
  const double within = cells_ > 0 ? static_cast<double>(std::min(cells_done_, cells_)) / static_cast<double>(cells_) : 0.0;
  // With sheet_ 1 of 4 and 5 of 10 cells done this is (1 + 0.5) / 4 = 0.375: 11 of 30 marks and
  // 37%. After Done the sum exceeds sheets_, and the clamp holds it at 100%.
  const double fraction = std::clamp((static_cast<double>(sheet_) + within) / static_cast<double>(sheets_), 0.0, 1.0);
  const int filled = static_cast<int>(fraction * kBarWidth);
  std::string line = "[" + std::string(static_cast<std::size_t>(filled), '#') +
                     std::string(static_cast<std::size_t>(kBarWidth - filled), ' ') + "] " +
                     std::to_string(static_cast<int>(fraction * 100.0)) + "%";
  if (sheets_ > 1) line += "  sheet " + std::to_string(std::min(sheet_ + 1, sheets_)) + "/" + std::to_string(sheets_);
  if (cells_ > 0) line += "  cells " + std::to_string(cells_done_) + "/" + std::to_string(cells_);
  line += "  frames " + std::to_string(fetched_) + " fetched, " + std::to_string(decoded_) + " decoded";
  return line;
}

void ProgressBar::Draw(bool force) {
  if (!enabled_) return;
  const auto now = std::chrono::steady_clock::now();
  if (!force && drawn_ && now - last_draw_ < kRedrawInterval) return;
  last_draw_ = now;
  drawn_ = true;
  // The carriage return goes back to the line's start, and ESC[K erases what a longer earlier line
  // left behind.
  std::fprintf(out_, "\r%s\x1b[K", Line().c_str());
  std::fflush(out_);
}

}  // namespace cli
