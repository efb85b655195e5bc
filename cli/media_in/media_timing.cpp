/*
 * Checks a rate and frame count once in TimingFor, then converts between ticks, frame numbers and
 * seconds with the MediaTiming it filled. The converters divide by time_step or time_scale without
 * a check, so both must stay positive, as TimingFor and the struct's defaults make them. They do
 * not hold an index to the clip; that is left to the caller.
 */
#include "cli/media_in/media_timing.h"

#include <cmath>
#include <limits>
#include <string>

namespace cli {

Status TimingFor(FrameRate rate, std::int64_t frame_count, MediaTiming* timing) {
  constexpr std::int64_t kMax = std::numeric_limits<A_long>::max();
  if (rate.num <= 0 || rate.den <= 0) {
    return Status::InputError("the video has no usable frame rate (" + std::to_string(rate.num) +
                              "/" + std::to_string(rate.den) + ")");
  }
  if (rate.num > kMax || rate.den > kMax) {
    return Status::InputError("the frame rate " + std::to_string(rate.num) + "/" +
                              std::to_string(rate.den) + " does not fit the host's 32-bit times");
  }
  if (frame_count < 1) return Status::InputError("the video has no frames");
  // Dividing keeps the test itself from overflowing: at 30000/1001 the limit is 2147483647 / 1001
  // = 2145338 frames, and the product below then fits.
  if (frame_count > kMax / rate.den) {
    return Status::InputError(
        "the clip's " + std::to_string(frame_count) +
        " frames are too long for the host's 32-bit times at this frame rate");
  }
  // Written only after the checks have passed, so a failure leaves the caller's timing as it was.
  timing->time_scale = static_cast<A_u_long>(rate.num);
  timing->time_step = static_cast<A_long>(rate.den);
  timing->total_time = static_cast<A_long>(frame_count * rate.den);
  timing->frame_count = frame_count;
  return Status::Ok();
}

std::int64_t FrameIndexAt(const MediaTiming& timing, A_long time) {
  // Floor division: time -1 lies in frame -1, not frame 0.
  const std::int64_t t = time;
  const std::int64_t step = timing.time_step;
  // With a step of 1001, time -1001 gives -(2001 / 1001) = -1 and -1002 gives -(2002 / 1001) = -2.
  return t >= 0 ? t / step : -((-t + step - 1) / step);
}

A_long FrameStart(const MediaTiming& timing, std::int64_t index) {
  const std::int64_t t = index * timing.time_step;
  if (t > std::numeric_limits<A_long>::max()) return std::numeric_limits<A_long>::max();
  if (t < std::numeric_limits<A_long>::min()) return std::numeric_limits<A_long>::min();
  return static_cast<A_long>(t);
}

std::int64_t FrameIndexAtSeconds(const MediaTiming& timing, double seconds) {
  // A small allowance for decimal seconds that name a frame's exact start: 1.001 s at
  // 30000/1001 fps is frame 30, though the product comes out as 29.99999....
  const double frames =
      seconds * static_cast<double>(timing.time_scale) / static_cast<double>(timing.time_step);
  // The allowance is in frames, not seconds, so its size does not depend on the rate.
  return static_cast<std::int64_t>(std::floor(frames + 1e-9));
}

double SecondsOf(const MediaTiming& timing, std::int64_t index) {
  return static_cast<double>(index) * static_cast<double>(timing.time_step) /
         static_cast<double>(timing.time_scale);
}

}  // namespace cli
