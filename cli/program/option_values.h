// The values options take: numbers in a range, times, time ranges and colours, read from the
// text the user typed. Each message names the option and says what was expected.
#pragma once

#include <cstdint>
#include <string>

#include "cli/base/status.h"
#include "cli/dressing/decoration_settings.h"
#include "cli/program/options.h"

namespace cli {

std::string Lower(std::string s);

// A whole number in [min, max].
Status ParseWhole(const std::string& option, const std::string& text, long min, long max,
                  long* value);
// A finite number in [min, max].
Status ParseNumber(const std::string& option, const std::string& text, double min, double max,
                   double* value);
// Seconds ("1.5"), a clock time ("1:30", "0:01:30.5") or a frame number ("36f").
Status ParseTime(const std::string& option, const std::string& text, TimeSpec* when);
// Two times A-B, for the output times [A, B); refused when, in one unit, B is not after A.
Status ParseTimeRange(const std::string& option, const std::string& text, TimeSpec* begin,
                      TimeSpec* end);
// An interval of seconds or a clock time, whole milliseconds and at least one.
Status ParseInterval(const std::string& option, const std::string& text, std::int64_t* ms);
// COLSxROWS, each from 1 to max.
Status ParseTile(const std::string& option, const std::string& text, int max, int* columns,
                 int* rows);
// A colour given by name or #RRGGBB[AA].
Status ParseColour(const std::string& option, const std::string& text, Colour* colour);
// A label's text size: whole pixels from 8 to 400 ("24", "24px"), or a fraction of the cell
// above 0 and below 1 ("0.1").
Status ParseLabelSize(const std::string& option, const std::string& text, LabelSize* size);

}  // namespace cli
