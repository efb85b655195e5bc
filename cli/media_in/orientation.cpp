/*
 * Maps angles to quarter turns, and sizes and pixel positions through them; TurnedSize and Turned
 * must agree, so that a turned pixel lands inside the turned size.
 */
#include "cli/media_in/orientation.h"

#include <cmath>

namespace cli {

Rotation RotationFromDegrees(double clockwise_degrees) {
  if (!std::isfinite(clockwise_degrees)) return Rotation::k0;
  // fmod keeps the sign, hence the 4 added below: -90 gives -1, then 3, a turn of 270; 450 gives
  // 5, then 1, a turn of 90.
  const double quarters = std::fmod(std::round(clockwise_degrees / 90.0), 4.0);
  switch (static_cast<int>(quarters < 0 ? quarters + 4 : quarters)) {
    case 1: return Rotation::k90;
    case 2: return Rotation::k180;
    case 3: return Rotation::k270;
    default: return Rotation::k0;
  }
}

int DegreesOf(Rotation rotation) {
  switch (rotation) {
    case Rotation::k0: return 0;
    case Rotation::k90: return 90;
    case Rotation::k180: return 180;
    case Rotation::k270: return 270;
  }
  return 0;
}

PixelPos TurnedSize(Rotation rotation, int width, int height) {
  const bool sideways = rotation == Rotation::k90 || rotation == Rotation::k270;
  return sideways ? PixelPos{height, width} : PixelPos{width, height};
}

PixelPos Turned(Rotation rotation, int width, int height, int x, int y) {
  switch (rotation) {
    case Rotation::k0: return {x, y};
    // The top-left pixel of a 4 x 3 picture goes to (2, 0), the top right of the 3 x 4 result.
    case Rotation::k90: return {height - 1 - y, x};
    case Rotation::k180: return {width - 1 - x, height - 1 - y};
    case Rotation::k270: return {y, width - 1 - x};
  }
  return {x, y};
}

}  // namespace cli
