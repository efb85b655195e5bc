/*
 * Turns --range or --time into an inclusive span of frame numbers; --range wins over --time, and
 * with neither the span is frame 0 alone.
 */
#include "cli/program/sheet_times.h"

namespace cli {

Status ResolveSheets(const Options& options, const MediaTiming& timing, std::int64_t* first,
                     std::int64_t* last) {
  *first = *last = 0;
  if (options.has_range) {
    std::int64_t end = 0;
    Status status = ResolveFrame(options.range_begin, timing, "--range", false, first);
    if (status.ok()) status = ResolveFrame(options.range_end, timing, "--range", true, &end);
    if (!status.ok()) return status;
    // B is exclusive: ends that resolve to 10 and 20 give frames 10 to 19, while 10 and 10 hold
    // nothing and fail.
    if (end <= *first) {
      return Status::Error("--range: " + options.range_begin.text + "-" + options.range_end.text +
                           " holds no frame (it runs from A up to, not including, B)");
    }
    *last = end - 1;
  } else if (!options.time.text.empty()) {
    Status status = ResolveFrame(options.time, timing, "--time", false, first);
    if (!status.ok()) return status;
    *last = *first;
  }
  return Status::Ok();
}

}  // namespace cli
