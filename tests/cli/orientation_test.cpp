// Quarter turns: the angle a stream gives, and where each pixel of a 3 x 2 picture lands.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "cli/media_in/orientation.h"

namespace {

using cli::Rotation;

TEST(RotationFromDegrees, TakesTheNearestQuarterTurnOfAnyAngle) {
  const struct {
    double degrees;
    Rotation rotation;
  } cases[] = {{0, Rotation::k0},     {90, Rotation::k90},    {-90, Rotation::k270},
               {180, Rotation::k180}, {-180, Rotation::k180}, {270, Rotation::k270},
               {360, Rotation::k0},   {450, Rotation::k90},   {89.6, Rotation::k90},
               {44, Rotation::k0},    {-270, Rotation::k90},  {NAN, Rotation::k0}};
  for (const auto& c : cases)
    EXPECT_EQ(cli::RotationFromDegrees(c.degrees), c.rotation) << c.degrees;
}

// Turns the picture "abc/def" and reads the result row by row.
std::string TurnedText(Rotation r) {
  const char* source = "abcdef";
  const cli::PixelPos size = cli::TurnedSize(r, 3, 2);
  std::string out(static_cast<std::size_t>(size.x * size.y), '?');
  for (int y = 0; y < 2; ++y) {
    for (int x = 0; x < 3; ++x) {
      const cli::PixelPos p = cli::Turned(r, 3, 2, x, y);
      out[static_cast<std::size_t>(p.y * size.x + p.x)] = source[y * 3 + x];
    }
  }
  return out;
}

TEST(Turned, MovesEveryPixelWhereTheTurnPutsIt) {
  // abc      da     fed      cf
  // def  ->  eb  ,  cba  ,   be
  //          fc              ad
  EXPECT_EQ(TurnedText(Rotation::k0), "abcdef");
  EXPECT_EQ(TurnedText(Rotation::k90), "daebfc");
  EXPECT_EQ(TurnedText(Rotation::k180), "fedcba");
  EXPECT_EQ(TurnedText(Rotation::k270), "cfbead");
}

TEST(TurnedSize, SwapsSidesOnlyForSidewaysTurns) {
  EXPECT_EQ(cli::TurnedSize(Rotation::k90, 64, 48).x, 48);
  EXPECT_EQ(cli::TurnedSize(Rotation::k270, 64, 48).y, 64);
  EXPECT_EQ(cli::TurnedSize(Rotation::k180, 64, 48).x, 64);
}

}  // namespace
