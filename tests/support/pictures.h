// Whole worlds compared pixel for pixel, and the contact sheet a render must produce, computed
// here from the frame plan and a box average of this file's own.
#pragma once

#include <gtest/gtest.h>

#include <memory>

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

// The sheet of a width x height layer for plan: cleared to transparent black, then the frame
// at each planned time in its cell (or, for grid 1, the frame at first_time whole).
std::unique_ptr<headless::OwnedWorld> ExpectedSheet(CodedLayer& layer, const velm::FramePlan& plan,
                                                    A_long width, A_long height,
                                                    headless::Depth depth);

// Every pixel of cell in world is transparent black.
bool CellIsClear(const headless::OwnedWorld& world, const velm::CellRect& cell);
// Makes every pixel of cell transparent black.
void ClearCell(headless::OwnedWorld& world, const velm::CellRect& cell);

}  // namespace velm_test
