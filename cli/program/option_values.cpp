/*
 * Converts option text to numbers, times, ranges, tiles, colours and label sizes, and refuses text
 * that is not used up to its last character. ParseTimeRange and ParseInterval are built on
 * ParseTime, which hands text such as 36f to ParseFrameNumber and the rest to ParseSeconds;
 * ParseTile and ParseFrameNumber lean on ParseWhole. Results are written on success, with two
 * exceptions: ParseTime stores the typed text first, and ParseTimeRange may have filled begin when
 * end fails.
 */
#include "cli/program/option_values.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <vector>

namespace cli {
namespace {

bool AllDigits(std::string::const_iterator begin, std::string::const_iterator end) {
  // True for an empty range. The cast matters because isdigit is undefined for a negative char.
  return std::all_of(begin, end,
                     [](char c) { return std::isdigit(static_cast<unsigned char>(c)); });
}

// Empty parts are kept, so "1::2" gives "1", "" and "2", and ParseSeconds can refuse the gap.
std::vector<std::string> SplitAtColons(const std::string& text) {
  std::vector<std::string> parts;
  for (std::size_t from = 0;;) {
    const std::size_t colon = text.find(':', from);
    parts.push_back(
        text.substr(from, colon == std::string::npos ? std::string::npos : colon - from));
    if (colon == std::string::npos) return parts;
    from = colon + 1;
  }
}

// Seconds as a plain number ("90.5") or a clock ("1:30.5", "0:01:30.5"); *kind says which way
// it failed: 0 not a time, 1 out of range.
bool ParseSeconds(const std::string& text, double* seconds, int* kind) {
  *kind = 0;
  const std::vector<std::string> parts = SplitAtColons(text);
  if (parts.size() > 3) return false;
  double total = 0;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    const std::string& part = parts[i];
    const bool last = i + 1 == parts.size();
    // strtod skips leading white space, so it has to be refused here.
    if (part.empty() || std::isspace(static_cast<unsigned char>(part[0])) != 0) return false;
    // Hours and minutes are whole; only the seconds take a fraction or a sign or an exponent.
    if (!last || parts.size() > 1) {
      // This refuses "1:-5" and "1:1e1". A lone number skips the check, so "1e3" is read as 1000
      // and "-5" reaches the range check in ParseTime.
      for (char c : part) {
        if (!(std::isdigit(static_cast<unsigned char>(c)) || (last && c == '.'))) return false;
      }
    }
    // strtod sets errno on overflow but does not clear it, so an old ERANGE would be taken for
    // this number's.
    errno = 0;
    char* end = nullptr;
    const double v = std::strtod(part.c_str(), &end);
    if (end == nullptr || *end != '\0' || std::isnan(v)) return false;
    if (std::isinf(v) || errno == ERANGE) {
      // "inf" names no time; "1e400" names one far too late.
      *kind = errno == ERANGE ? 1 : 0;
      return false;
    }
    // The first part has no upper limit: 90:00 is 5400 seconds.
    if (i > 0 && v >= 60.0) return false;  // 1:75 is no clock time
    // Each further part moves the sum up one unit: 1:01:30.5 goes 1, then 61, then 3690.5.
    total = total * 60.0 + v;
  }
  *seconds = total;
  return true;
}

// "36f": text ends in f (or F) after a digit and holds no colon.
bool IsFrameNumber(const std::string& text) {
  // The size test comes first because the next one reads the character before the f. "-5f" passes
  // too, and ParseFrameNumber refuses it.
  return text.size() > 1 && (text.back() == 'f' || text.back() == 'F') &&
         std::isdigit(static_cast<unsigned char>(text[text.size() - 2])) != 0 &&
         text.find(':') == std::string::npos;
}

Status ParseFrameNumber(const std::string& option, const std::string& text, TimeSpec* when) {
  const std::string digits = text.substr(0, text.size() - 1);
  // A negative frame is well formed, so it gets a message about the range rather than the
  // spelling.
  if (digits.size() > 1 && digits[0] == '-' && AllDigits(digits.begin() + 1, digits.end()))
    return Status::Error(option + ": " + text + " is out of range (frames count from 0f)");
  if (!AllDigits(digits.begin(), digits.end()))
    return Status::Error(option + ": \"" + text + "\" is not a frame number (like 36f)");
  long frame = 0;
  // The text is all digits by now, so a failure means the number is too large. The message is
  // replaced because ParseWhole's would quote the digits without their f.
  Status status = ParseWhole(option, digits, 0, INT32_MAX, &frame);
  if (!status.ok())
    return Status::Error(option + ": " + text + " is out of range (0f to " +
                         std::to_string(INT32_MAX) + "f)");
  when->in_frames = true;
  when->frame = frame;
  return Status::Ok();
}

}  // namespace

std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

Status ParseWhole(const std::string& option, const std::string& text, long min, long max,
                  long* value) {
  errno = 0;
  char* end = nullptr;
  const long v = std::strtol(text.c_str(), &end, 10);
  // end shows whether strtol stopped early, as at the x of "12x". The white space test is needed
  // because strtol would skip it.
  if (text.empty() || end == nullptr || *end != '\0' || errno == ERANGE ||
      std::isspace(static_cast<unsigned char>(text[0]))) {
    return Status::Error(option + ": \"" + text + "\" is not a whole number");
  }
  if (v < min || v > max) {
    return Status::Error(option + ": " + text + " is out of range (" + std::to_string(min) +
                         " to " + std::to_string(max) + ")");
  }
  *value = v;
  return Status::Ok();
}

Status ParseNumber(const std::string& option, const std::string& text, double min, double max,
                   double* value) {
  errno = 0;
  char* end = nullptr;
  const double v = std::strtod(text.c_str(), &end);
  // strtod also reads "inf" and "nan"; isfinite keeps them out, and nan would otherwise pass both
  // range comparisons below.
  if (text.empty() || end == nullptr || *end != '\0' || errno == ERANGE || !std::isfinite(v) ||
      std::isspace(static_cast<unsigned char>(text[0]))) {
    return Status::Error(option + ": \"" + text + "\" is not a number");
  }
  if (v < min || v > max) {
    return Status::Error(option + ": " + text + " is out of range (" +
                         std::to_string(static_cast<int>(min)) + " to " +
                         std::to_string(static_cast<int>(max)) + ")");
  }
  *value = v;
  return Status::Ok();
}

Status ParseTime(const std::string& option, const std::string& text, TimeSpec* when) {
  constexpr double kLongest = 1e7;  // seconds; far past any clip the host's 32-bit times hold
  // Kept as typed because ResolveFrame quotes it when the time lies past the clip's end.
  when->text = text;
  if (IsFrameNumber(text)) return ParseFrameNumber(option, text, when);
  double seconds = 0;
  int kind = 0;
  if (!ParseSeconds(text, &seconds, &kind)) {
    if (kind == 1)
      return Status::Error(option + ": " + text + " is out of range (0 to 10000000 seconds)");
    return Status::Error(option + ": \"" + text +
                         "\" is not a time (seconds like 1.5, a clock time like 1:30 or 0:01:30.5, "
                         "or a frame like 36f)");
  }
  if (seconds < 0.0 || seconds > kLongest ||
      (seconds == 0.0 && std::signbit(seconds) && text != "-0")) {
    return Status::Error(option + ": " + text + " is out of range (0 to 10000000 seconds)");
  }
  // Set explicitly, as the caller's TimeSpec may hold a frame from before.
  when->in_frames = false;
  when->seconds = seconds;
  return Status::Ok();
}

Status ParseTimeRange(const std::string& option, const std::string& text, TimeSpec* begin,
                      TimeSpec* end) {
  // The search starts at 1 so that a leading minus stays with the first time: "-5-10" splits into
  // "-5" and "10", and the message is then about -5.
  const std::size_t dash = text.find('-', 1);
  if (dash == std::string::npos || dash + 1 == text.size()) {
    return Status::Error(option + ": \"" + text +
                         "\" is not a range (like 0-2, 1:00-1:30 or 0f-48f)");
  }
  Status status = ParseTime(option, text.substr(0, dash), begin);
  if (status.ok()) status = ParseTime(option, text.substr(dash + 1), end);
  if (!status.ok()) return status;
  // Within one unit the order is known without the clip.
  if (begin->in_frames == end->in_frames &&
      (begin->in_frames ? end->frame <= begin->frame : end->seconds <= begin->seconds)) {
    return Status::Error(option + ": " + text +
                         " holds no frame (it runs from A up to, not including, B)");
  }
  // A mixed range such as 24f-2 gets here unordered, since comparing its ends needs the clip's
  // timing.
  return Status::Ok();
}

Status ParseInterval(const std::string& option, const std::string& text, std::int64_t* ms) {
  TimeSpec when;
  Status status = ParseTime(option, text, &when);
  if (!status.ok()) return status;
  if (when.in_frames) {
    return Status::Error(option + ": " + text +
                         " is a frame number; give seconds (10, 0.5) or a clock time (1:00)");
  }
  // Rounding comes before the test, so 0.0006 becomes 1 ms and 0.0004 is refused. ParseTime's
  // limit keeps the product at 1e10 or less, well within 64 bits.
  const auto rounded = static_cast<std::int64_t>(std::llround(when.seconds * 1000.0));
  if (rounded < 1) return Status::Error(option + ": " + text + " is shorter than a millisecond");
  *ms = rounded;
  return Status::Ok();
}

Status ParseTile(const std::string& option, const std::string& text, int max, int* columns,
                 int* rows) {
  // Lowering keeps every position, so x also indexes the original text, and 10X5 works.
  const std::size_t x = Lower(text).find('x');
  long c = 0, r = 0;
  const std::string bad = option + ": \"" + text + "\" is not COLSxROWS (like 10x10 or 5x4)";
  if (x == std::string::npos) return Status::Error(bad);
  Status status = ParseWhole(option, text.substr(0, x), 1, max, &c);
  if (status.ok()) status = ParseWhole(option, text.substr(x + 1), 1, max, &r);
  if (!status.ok()) {
    // The two failures are told apart by ParseWhole's wording, so its "out of range" must stay as
    // it is. 0x5 gets the message about a side; 10x5x2 gets the one about the form, because "5x2"
    // is no whole number.
    const bool range = status.message().find("out of range") != std::string::npos;
    return range ? Status::Error(option + ": " + text + " has a side out of range (1 to " +
                                 std::to_string(max) + ")")
                 : Status::Error(bad);
  }
  *columns = static_cast<int>(c);
  *rows = static_cast<int>(r);
  return Status::Ok();
}

Status ParseColour(const std::string& option, const std::string& text, Colour* colour) {
  static const std::map<std::string, Colour> kNamed = {
      {"transparent", {0, 0, 0, 0}},   {"black", {0, 0, 0, 1}},         {"white", {1, 1, 1, 1}},
      {"gray", {0.5f, 0.5f, 0.5f, 1}}, {"grey", {0.5f, 0.5f, 0.5f, 1}}, {"red", {1, 0, 0, 1}},
      {"green", {0, 0.5f, 0, 1}},      {"blue", {0, 0, 1, 1}},          {"yellow", {1, 1, 0, 1}},
      {"cyan", {0, 1, 1, 1}},          {"magenta", {1, 0, 1, 1}},
  };
  const auto named = kNamed.find(Lower(text));
  if (named != kNamed.end()) {
    *colour = named->second;
    return Status::Ok();
  }
  // Exactly 6 or 8 hex digits pass, which is why the conversion below needs no error check.
  const bool hex = text.size() > 1 && text[0] == '#' && (text.size() == 7 || text.size() == 9) &&
                   text.find_first_not_of("0123456789abcdefABCDEF", 1) == std::string::npos;
  if (!hex) {
    return Status::Error(
        option + ": \"" + text +
        "\" is not a colour (a name such as black, white, gray, or #RRGGBB or #RRGGBBAA)");
  }
  // Alpha starts at 1, so #RRGGBB is opaque.
  float channel[4] = {0, 0, 0, 1};
  // Pairs start at 1, 3, 5 and, with alpha, 7. #FF8000 gives 1, 128/255 (about 0.5) and 0.
  for (std::size_t i = 0; 1 + 2 * i < text.size(); ++i) {
    channel[i] =
        static_cast<float>(std::strtol(text.substr(1 + 2 * i, 2).c_str(), nullptr, 16)) / 255.0f;
  }
  *colour = Colour{channel[0], channel[1], channel[2], channel[3]};
  return Status::Ok();
}

Status ParseLabelSize(const std::string& option, const std::string& text, LabelSize* size) {
  // A bare "px" is left whole, and then fails as a number.
  const std::string number = text.size() > 2 && Lower(text.substr(text.size() - 2)) == "px"
                                 ? text.substr(0, text.size() - 2)
                                 : text;
  char* end = nullptr;
  const double value = std::strtod(number.c_str(), &end);
  const bool parsed = !number.empty() && end == number.c_str() + number.size();
  // Pixels are told by the missing point, not by the value: 24 is accepted and 24.0 is refused.
  if (parsed && number.find('.') == std::string::npos && value >= 8 && value <= 400) {
    *size = LabelSize{static_cast<int>(value), 0};
    return Status::Ok();
  }
  // Equal sizes mean no px was cut off, so 0.5px is refused. Whole numbers from 1 to 7 fit neither
  // branch.
  if (parsed && number.size() == text.size() && value > 0 && value < 1) {
    *size = LabelSize{0, value};
    return Status::Ok();
  }
  return Status::Error(option + ": \"" + text +
                       "\" is neither pixels from 8 to 400 (24 or 24px) nor a fraction of the "
                       "cell from 0 to 1 (0.1)");
}

}  // namespace cli
