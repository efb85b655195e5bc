// Quarter turns that bring a picture upright, as a player shows a phone video whose stream
// carries a rotation.
#pragma once

namespace cli {

enum class Rotation { k0, k90, k180, k270 };  // clockwise

// The quarter turn nearest to a clockwise angle in degrees (any sign, any size).
Rotation RotationFromDegrees(double clockwise_degrees);
int DegreesOf(Rotation rotation);

struct PixelPos {
  int x = 0, y = 0;
};

// Size of a width x height picture after the turn.
PixelPos TurnedSize(Rotation rotation, int width, int height);
// Where pixel (x, y) of a width x height picture lands after the turn.
PixelPos Turned(Rotation rotation, int width, int height, int x, int y);

}  // namespace cli
