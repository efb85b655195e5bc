// Whole worlds compared pixel for pixel, and the contact sheet a render must produce: laid out
// by the test (cell edges and frame times worked out by hand) or taken from the frame plan, and
// drawn with a box average of this file's own.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <memory>
#include <vector>

#include "headless/world.h"
#include "render/frame_plan.h"
#include "tests/support/coded_layer.h"

namespace velm_test {

// Exact equality of every channel of every pixel (no tolerance: the box average of integer or
// 1/1024-multiple channels is computed exactly in both). On failure, says how many pixels differ
// and where the first ones are, with both values.
::testing::AssertionResult SamePicture(const headless::OwnedWorld& actual,
                                       const headless::OwnedWorld& expected);

// The mean of the grid x grid block of frame whose top-left pixel is (bx, by), coordinates
// clamped to the frame; integer channels rounded to nearest, halves up.
void BlockMean(const headless::OwnedWorld& frame, A_long bx, A_long by, A_long grid, void* out);

// A grid of cells as a test gives it: grid cells per side (the side of the block each output
// pixel averages too), and the grid + 1 edges of the columns and of the rows, 0 first and the
// layer's width or height last. Frame j is drawn in column j % grid, row j / grid.
struct CellGrid {
  A_long grid = 1;
  std::vector<A_long> columns, rows;
  // The half-open rectangle of frame j, read off the edges; 0 <= j < grid * grid.
  velm::CellRect Cell(std::size_t j) const;
};

// A whole sheet as a test gives it: its cells and the time of each frame drawn, frame j at
// times[j]. A grid of 1 is the frame at times[0] copied whole.
struct SheetLayout {
  CellGrid cells;
  std::vector<A_long> times;
};

// The sheet of layout in depth, over the layer's frames: cleared to transparent black, then each
// frame in its cell.
std::unique_ptr<headless::OwnedWorld> ExpectedSheet(CodedLayer& layer, const SheetLayout& layout,
                                                    headless::Depth depth);

// The sheet of a width x height layer for plan, with the plan's own cells and times (for values
// no test works out by hand): cleared to transparent black, then the frame at each planned time
// in its cell (or, for grid 1, the frame at first_time whole).
std::unique_ptr<headless::OwnedWorld> ExpectedSheet(CodedLayer& layer, const velm::FramePlan& plan,
                                                    A_long width, A_long height,
                                                    headless::Depth depth);

// Every pixel of cell in world is transparent black.
bool CellIsClear(const headless::OwnedWorld& world, const velm::CellRect& cell);
// Makes every pixel of cell transparent black.
void ClearCell(headless::OwnedWorld& world, const velm::CellRect& cell);

}  // namespace velm_test
