// How many lanes of sheets render side by side within the room the memory budget has.
#include <gtest/gtest.h>

#include <limits>

#include "cli/effect/sheet_lanes.h"

namespace {

TEST(SheetLanes, AsManyLanesAsFitBesideTheEncoderOneAtLeast) {
  constexpr std::size_t kNoLimit = std::numeric_limits<std::size_t>::max();
  struct Case {
    std::size_t room, writer, lane;
    std::int64_t most, lanes;
  };
  const Case cases[] = {
      {kNoLimit, 300, 50, 15, 15},  // no limit: the cores
      {1000, 300, 100, 15, 7},      // 700 left beside the encoder
      {1000, 300, 100, 4, 4},       // fewer cores than fit
      {1000, 950, 100, 15, 1},      // no room for a lane: one still renders
      {100, 300, 100, 15, 1},       // not even the encoder fits
      {1000, 0, 100, 15, 10},       // a still: no encoder
  };
  for (const Case& c : cases) {
    const std::int64_t lanes = cli::LanesWithin(c.room, c.writer, c.lane, c.most);
    EXPECT_EQ(lanes, c.lanes) << c.room << " bytes of room";
    if (lanes > 1) {
      EXPECT_LE(c.writer + static_cast<std::size_t>(lanes) * c.lane, c.room) << "they fit";
    }
  }
}

}  // namespace
