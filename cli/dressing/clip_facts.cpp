#include "cli/dressing/clip_facts.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace cli {

std::string RateText(FrameRate rate) {
  char text[32];
  if (rate.den == 1) {
    std::snprintf(text, sizeof text, "%lld fps", static_cast<long long>(rate.num));
  } else {
    std::snprintf(text, sizeof text, "%.3f",
                  static_cast<double>(rate.num) / static_cast<double>(rate.den));
    std::string s = text;
    while (s.back() == '0') s.pop_back();
    if (s.back() == '.') s.pop_back();
    return s + " fps";
  }
  return text;
}

std::string ClockText(double seconds) {
  const long long ms = std::llround(std::max(seconds, 0.0) * 1000.0);
  char text[40];
  std::snprintf(text, sizeof text, "%lld:%02lld:%02lld.%03lld", ms / 3600000, ms / 60000 % 60,
                ms / 1000 % 60, ms % 1000);
  return text;
}

std::string SizeText(std::int64_t bytes) {
  char text[40];
  if (bytes < 1024) {
    std::snprintf(text, sizeof text, "%lld bytes", static_cast<long long>(bytes));
  } else if (bytes < 1024 * 1024) {
    std::snprintf(text, sizeof text, "%.0f KB", static_cast<double>(bytes) / 1024.0);
  } else if (bytes < 1024LL * 1024 * 1024) {
    std::snprintf(text, sizeof text, "%.1f MB", static_cast<double>(bytes) / (1024.0 * 1024.0));
  } else {
    std::snprintf(text, sizeof text, "%.2f GB",
                  static_cast<double>(bytes) / (1024.0 * 1024.0 * 1024.0));
  }
  return text;
}

std::string FactsLine(const ClipFacts& facts) {
  const std::string dot = "  \xC2\xB7  ";  // a middle dot between the facts
  std::string line = ClockText(SecondsOf(facts.timing, facts.timing.frame_count)) + dot +
                     std::to_string(facts.width) + "x" + std::to_string(facts.height) + dot +
                     RateText(facts.rate);
  if (!facts.codec.empty()) line += dot + facts.codec;
  if (facts.file_bytes >= 0) line += dot + SizeText(facts.file_bytes);
  return line;
}

std::string BitRateText(std::int64_t bits_per_second) {
  char text[40];
  if (bits_per_second >= 1000000) {
    std::snprintf(text, sizeof text, "%.1f Mb/s", static_cast<double>(bits_per_second) / 1e6);
  } else {
    std::snprintf(text, sizeof text, "%.0f kb/s", static_cast<double>(bits_per_second) / 1e3);
  }
  return text;
}

}  // namespace cli
