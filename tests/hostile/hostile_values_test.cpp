// Values a host or a project file can carry that no control would produce, sent through the
// whole pre-render and render. Each row documents what the effect does with the value; every row
// must also leave nothing for the host to report (no write outside the output world, nothing
// leaked) and, under the asan preset, no undefined behaviour.
#include <climits>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "render/smart_render.h"
#include "tests/support/pictures.h"
#include "tests/support/render_fixture.h"

namespace {

using headless::Depth;
using headless::Instance;
using headless::SmartRequest;
using headless::WorldShape;
using velm_test::Controls;

constexpr A_long kCurrent = velm::MODE_CURRENT;
// Percentages in 16.16 fixed point: 100 * 65536 is 0x640000 and 200 * 65536 is 0xC80000.
constexpr PF_Fixed kMinusHundred = -0x640000, kTwoHundred = 0xC80000;

// What the output holds after the render.
enum class Output {
  kSheet,    // the contact sheet the frame plan gives for these values
  kCleared,  // transparent black: the render ended after clearing it
  kUnread,   // not compared (the host's own clear of a malformed world is the host's affair)
};

// Rows are filled by position, so one that changes times or worlds has to spell out result,
// output, width and height first. The defaults stand for a 40 x 30 layer, no error, and an
// untouched instance and worlds.
struct HostileCase {
  const char* value;      // the hostile value
  const char* behaviour;  // what the effect does with it
  Controls controls;
  PF_Err result = PF_Err_NONE;
  Output output = Output::kSheet;
  A_long width = 40, height = 30;
  std::function<void(Instance&)> times = [](Instance&) {};
  std::function<void(SmartRequest&)> worlds = [](SmartRequest&) {};
};

class HostileValuesTest : public velm_test::RenderTest {
 protected:
  // Applies a row in steps: layer, host times, controls, request, world changes, then pre-render
  // and render. Pre-render must succeed for every row; a hostile value may fail only in Render.
  void Check(const HostileCase& c) {
    SCOPED_TRACE(c.value);
    UseLayer(c.width, c.height, Depth::k8);
    c.times(*instance_);
    Set(c.controls);
    auto request = Request();
    c.worlds(*request);
    ASSERT_EQ(request->PreRender(), PF_Err_NONE);
    EXPECT_EQ(request->Render(), c.result) << c.behaviour;
    const headless::OwnedWorld& output = *request->output();
    switch (c.output) {
      // The expected picture is computed from the same layer and controls rather than stored. The
      // behaviour text is only printed on failure, so it has to be kept in step by hand.
      case Output::kSheet:
        EXPECT_TRUE(velm_test::SamePicture(
            output,
            *velm_test::ExpectedSheet(*layer_, PlanFor(c.controls), width_, height_, depth_)))
            << c.behaviour;
        break;
      // The rectangle comes from the output's own shape, so it covers all of an output that
      // differs in size from the layer, such as 40 x 29.
      case Output::kCleared:
        EXPECT_TRUE(velm_test::CellIsClear(
            output, velm::CellRect{0, 0, output.shape().width, output.shape().height}))
            << c.behaviour;
        break;
      case Output::kUnread: break;
    }
    // Applies to each outcome, including kUnread, where it is the only check after the error code.
    EXPECT_THAT(host_->Violations(), ::testing::IsEmpty()) << c.behaviour;
    host_->log().Clear();
  }
};

TEST_P(HostileValuesTest, EveryHostileValueHasADefinedResult) {
  // Builds a setter for the three host times. The inner lambda captures by value because it is
  // stored in the row and runs after this call has returned.
  const auto times = [](A_long current, A_long step, A_long total) {
    return [=](Instance& i) {
      i.current_time = current;
      i.time_step = step;
      i.total_time = total;
    };
  };
  // The worlds are made first so that there is a rowbytes to change. The change is in bytes: an
  // 8-bit ARGB pixel takes 4, so -4 removes one pixel, and -1 takes 160 down to 159, which holds
  // 39 whole pixels.
  const auto rowbytes = [](bool input, A_long change) {
    return [=](SmartRequest& r) {
      r.MakeWorlds();
      (input ? r.input() : r.output())->world()->rowbytes += change;
    };
  };
  const auto same = [](Instance&) {};
  // Controls are listed as split, mode, start, end, per. The grid is the smallest square that
  // holds the split: 101 needs 11, since 10 * 10 is 100, and INT32_MAX needs 46341, since 46340
  // squared is 2147395600. In Normal mode the span is total_time minus time_step, so 240 with step
  // -4 gives 244, 2 with step 4 gives -2, and INT32_MAX with step INT32_MIN passes the int32 range
  // and saturates. In Current mode, current_time 40 with step -4 and per 2 gives times 40, 32, 24
  // and 16.
  const HostileCase cases[] = {
      {"Split 0", "grid 1: the frame at Start copied whole", {0}},
      {"Split -1", "grid 1: the frame at Start copied whole", {-1}},
      {"Split INT32_MIN", "grid 1: the frame at Start copied whole", {INT_MIN}},
      {"Split 101", "grid 11, 101 frames in cells of 3 x 2", {101}},
      {"Split INT32_MAX",
       "grid 46341: only the 40 x 30 one-pixel cells that exist are drawn, each sampled over the "
       "whole layer; empty cells cost no host call",
       {INT_MAX}},
      {"Per 1000", "frames 1000 frames apart, past the layer's end", {4, kCurrent, 0, 0, 1000}},
      {"Per -1000", "frames 1000 frames apart, before time 0", {4, kCurrent, 0, 0, -1000}},
      {"Per 1001",
       "as any step: beyond the slider's valid range is not clamped",
       {4, kCurrent, 0, 0, 1001}},
      {"Per INT32_MAX", "frame times saturate at INT32_MAX", {4, kCurrent, 0, 0, INT_MAX}},
      {"Per INT32_MIN", "frame times saturate at INT32_MIN", {4, kCurrent, 0, 0, INT_MIN}},
      {"Start -100%, End 200%",
       "times before 0 and past the last frame, not clamped",
       {5, 1, kMinusHundred, kTwoHundred}},
      {"Start INT32_MIN, End INT32_MAX (16.16)",
       "times saturate at the int32 limits",
       {5, 1, INT_MIN, INT_MAX}},
      {"Start 200%, End -100%",
       "times run backwards past both ends",
       {3, 1, kTwoHundred, kMinusHundred}},
      {"time_step 0, Normal",
       "span is total_time",
       {4},
       PF_Err_NONE,
       Output::kSheet,
       40,
       30,
       times(40, 0, 240)},
      {"time_step 0, Current",
       "every frame at current_time",
       {4, kCurrent, 0, 0, 3},
       PF_Err_NONE,
       Output::kSheet,
       40,
       30,
       times(40, 0, 240)},
      {"time_step -4, Normal",
       "span is total_time + 4",
       {4},
       PF_Err_NONE,
       Output::kSheet,
       40,
       30,
       times(40, -4, 240)},
      {"time_step -4, Current",
       "frames step backwards by per * 4",
       {4, kCurrent, 0, 0, 2},
       PF_Err_NONE,
       Output::kSheet,
       40,
       30,
       times(40, -4, 240)},
      {"time_step INT32_MIN",
       "span saturates; times saturate",
       {4},
       PF_Err_NONE,
       Output::kSheet,
       40,
       30,
       times(40, INT_MIN, INT_MAX)},
      {"total_time below time_step",
       "span negative: times run before 0",
       {4},
       PF_Err_NONE,
       Output::kSheet,
       40,
       30,
       times(0, 4, 2)},
      {"total_time 0", "span -time_step", {4}, PF_Err_NONE, Output::kSheet, 40, 30, times(0, 4, 0)},
      {"current_time INT32_MAX, Current",
       "times saturate at INT32_MAX",
       {4, kCurrent, 0, 0, 1},
       PF_Err_NONE,
       Output::kSheet,
       40,
       30,
       times(INT_MAX, 4, 240)},
      {"current_time INT32_MIN, Current back",
       "times saturate at INT32_MIN",
       {4, kCurrent, 0, 0, -1},
       PF_Err_NONE,
       Output::kSheet,
       40,
       30,
       times(INT_MIN, 4, 240)},
      {"current_time INT32_MAX - 1, Split 1",
       "the frame at current_time copied",
       {1, kCurrent},
       PF_Err_NONE,
       Output::kSheet,
       40,
       30,
       times(INT_MAX - 1, 4, 240)},
      {"downsample_x 1/0",
       "scale_x is +infinity in the record; the render does not use it",
       {4},
       PF_Err_NONE,
       Output::kSheet,
       40,
       30,
       [](Instance& i) {
         // The ordinary sheet is still expected, which shows that the infinity does not reach the
         // cell sizes or frame times.
         i.downsample_x = PF_RationalScale{1, 0};
       }},
      {"downsample_x 0/0",
       "scale_x is NaN in the record; the render does not use it",
       {4},
       PF_Err_NONE,
       Output::kSheet,
       40,
       30,
       [](Instance& i) {
         // A row of its own because NaN, unlike the infinity above, makes every ordered comparison
         // false.
         i.downsample_x = PF_RationalScale{0, 0};
       }},
      {"width 0",
       "no cell has a pixel: nothing is sampled",
       {4},
       PF_Err_NONE,
       Output::kSheet,
       0,
       30},
      {"height 0",
       "no cell has a pixel: nothing is sampled",
       {4},
       PF_Err_NONE,
       Output::kSheet,
       40,
       0},
      {"0 x 0, Split 1", "an empty copy", {1}, PF_Err_NONE, Output::kSheet, 0, 0},
      {"width 1",
       "grid 2: only the right-hand column of cells exists",
       {4},
       PF_Err_NONE,
       Output::kSheet,
       1,
       30},
      {"1 x 1, Split 4", "grid 2: only cell 3 has a pixel", {4}, PF_Err_NONE, Output::kSheet, 1, 1},
      {"1 x 1, Split 1", "the one pixel copied", {1}, PF_Err_NONE, Output::kSheet, 1, 1},
      {"30000 x 1, Split 100",
       "grid 10: frames 90 to 99 in the one row that exists",
       {100},
       PF_Err_NONE,
       Output::kSheet,
       30000,
       1},
      {"30000 x 1, Split 1", "the frame copied whole", {1}, PF_Err_NONE, Output::kSheet, 30000, 1},
      {"input rowbytes one pixel short",
       "row length below width: 255 after the clear",
       {4},
       velm::ERR_WORLD_MISMATCH,
       Output::kCleared,
       40,
       30,
       same,
       rowbytes(true, -4)},
      {"output rowbytes one pixel short",
       "row length below width: 255, nothing sampled",
       {4},
       velm::ERR_WORLD_MISMATCH,
       Output::kUnread,
       40,
       30,
       same,
       rowbytes(false, -4)},
      {"input rowbytes one byte short",
       "row length 39 pixels: 255",
       {4},
       velm::ERR_WORLD_MISMATCH,
       Output::kCleared,
       40,
       30,
       same,
       rowbytes(true, -1)},
      {"input rowbytes negative (bottom-up rows)",
       "row length negative: 255",
       {4},
       velm::ERR_WORLD_MISMATCH,
       Output::kCleared,
       40,
       30,
       same,
       [](SmartRequest& r) {
         // The last field asks for bottom-up rows. The shape is set before the worlds are made
         // from it, so MakeWorlds is not called here as it is for the rowbytes rows.
         r.input_shape = WorldShape{40, 30, Depth::k8, 0, true};
       }},
      {"output rowbytes negative (bottom-up rows)",
       "row length negative: 255",
       {4},
       velm::ERR_WORLD_MISMATCH,
       Output::kCleared,
       40,
       30,
       same,
       [](SmartRequest& r) {
         // Unlike the output with shortened rowbytes, this one is still read back and must be
         // clear in full.
         r.output_shape = WorldShape{40, 30, Depth::k8, 0, true};
       }},
      {"output one row short",
       "heights differ: 255",
       {4},
       velm::ERR_WORLD_MISMATCH,
       Output::kCleared,
       40,
       30,
       same,
       [](SmartRequest& r) {
         // Width and depth agree with the layer, so the height alone, 29 against 30, causes the
         // error.
         r.output_shape = WorldShape{40, 29, Depth::k8};
       }},
  };
  for (const HostileCase& c : cases) Check(c);
}

TEST_P(HostileValuesTest, EveryOtherPixelFormatEndsTheRenderWith516) {
  // Each format in this set is expected to fail, so one that the render accepts must not be added.
  // Being a set, it drops duplicates made below.
  std::set<PF_PixelFormat> formats = {0, 1, -1, INT_MIN, INT_MAX, PF_PixelFormat_INVALID};
  for (PF_PixelFormat known :
       {PF_PixelFormat_ARGB32, PF_PixelFormat_ARGB64, PF_PixelFormat_ARGB128}) {
    // Unsigned, so that flipping bit 31 is well defined.
    const auto bits = static_cast<std::uint32_t>(known);
    for (int bit = 0; bit < 32; ++bit)
      formats.insert(static_cast<PF_PixelFormat>(bits ^ (1u << bit)));
    formats.insert(static_cast<PF_PixelFormat>(__builtin_bswap32(bits)));
  }
  for (PF_PixelFormat format : formats) {
    Set({4});
    auto request = Request();
    // Pre-render still succeeds with the odd format; it is refused in Render, and the output must
    // be left clear.
    request->input_format = format;
    ASSERT_EQ(request->PreRender(), PF_Err_NONE);
    EXPECT_EQ(request->Render(), PF_Err_BAD_CALLBACK_PARAM) << "format " << format;
    EXPECT_TRUE(velm_test::CellIsClear(*request->output(), velm::CellRect{0, 0, 40, 30}))
        << "format " << format;
  }
  // The 6 listed values plus 3 * 33 derived ones make 105 before duplicates, so the floor of 100
  // lets a few coincide but fails if the loops stop producing them.
  EXPECT_GE(formats.size(), 100u);
}

// TEST_P bodies run only once instantiated; this runs both tests above for each variant.
VELM_INSTANTIATE_FOR_BOTH_VARIANTS(HostileValuesTest);

}  // namespace
