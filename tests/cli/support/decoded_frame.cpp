/*
 * Converts a decoded frame to packed RGB24 at its own size, whatever its pixel format, and matches
 * the pixel at its centre against the coded colours.
 */
#include "tests/cli/support/decoded_frame.h"

#include <cstdint>
#include <vector>

#include "tests/cli/support/media.h"

namespace cli_test {

int CodeOfFrame(const AVFrame& frame) {
  cli::SwsPtr sws(sws_getContext(
      frame.width, frame.height, static_cast<AVPixelFormat>(frame.format), frame.width,
      frame.height, AV_PIX_FMT_RGB24, SWS_POINT, nullptr, nullptr, nullptr));
  std::vector<std::uint8_t> rgb(static_cast<std::size_t>(frame.width) * frame.height * 3);
  std::uint8_t* planes[4] = {rgb.data()};
  int linesizes[4] = {frame.width * 3};
  sws_scale(sws.get(), frame.data, frame.linesize, 0, frame.height, planes, linesizes);
  const std::uint8_t* p =
      &rgb[(static_cast<std::size_t>(frame.height / 2) * frame.width + frame.width / 2) * 3];
  double distance = 0;
  const int code = FrameOfColour(Rgb{double(p[0]), double(p[1]), double(p[2])}, &distance);
  // Neighbouring codes lie 60 apart in one channel, so a colour within 20 of one is short of the
  // halfway point at 30.
  return distance < 20 ? code : -1;
}

}  // namespace cli_test
