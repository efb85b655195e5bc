// Smart render through EntryPointFunc: whole contact sheets compared pixel for pixel with one
// drawn here from cell edges and frame times worked out by hand and a box average of the test's
// own, and every way the render can end early.
#include <string>
#include <thread>
#include <vector>

#include "headless/driver/render_session.h"
#include "render/smart_render.h"
#include "tests/support/block_means_layer.h"
#include "tests/support/pictures.h"
#include "tests/support/render_fixture.h"

namespace {

using headless::Depth;
using headless::Fault;
using headless::WorldShape;
using ::testing::ElementsAre;
using velm_test::CellGrid;
using velm_test::Controls;
using velm_test::SheetLayout;

// The tests set a layer and the controls, pre-render and render one request, then compare the
// output with a sheet described by a SheetLayout: cell edges plus one time per frame. A drawn
// frame goes through a fixed cycle: check out, poll for cancelling, fill the cell, poll again,
// check in, report progress. Tests of early endings take the whole expected sheet and clear the
// cells that the render should not have reached. The host's call log is shared state: it is
// cleared between pre-render and render so that counts cover the render alone. Where the log is
// switched off, pixels or a progress observer are the evidence.
constexpr A_long kCurrent = velm::MODE_CURRENT;
// Differs from the plug-in's own error codes, so a test can tell a host error passed through
// unchanged from one replaced by PF_Err_BAD_CALLBACK_PARAM.
constexpr PF_Err kHostError = 0x4242;

// The cells of the fixture's 40 x 30 layer, each edge i * size / grid rounded down.
const CellGrid kWhole{1, {0, 40}, {0, 30}};
const CellGrid kGrid2{2, {0, 20, 40}, {0, 15, 30}};
const CellGrid kGrid3{3, {0, 13, 26, 40}, {0, 10, 20, 30}};
// 30 / 4 is 7.5, so the rows are 7, 8, 7 and 8 pixels high although the columns are all 10 wide.
const CellGrid kGrid4{4, {0, 10, 20, 30, 40}, {0, 7, 15, 22, 30}};
const CellGrid kGrid10{
    10, {0, 4, 8, 12, 16, 20, 24, 28, 32, 36, 40}, {0, 3, 6, 9, 12, 15, 18, 21, 24, 27, 30}};
// A layer of 41 x 29, whose cells are uneven: 41 / 3 gives 13 and 27, 29 / 3 gives 9 and 19.
const CellGrid kGrid3On41x29{3, {0, 13, 27, 41}, {0, 9, 19, 29}};

// Its frame times in Normal mode from Start 0% to End 100%: the span is the start of the last
// frame, 60 frames of 4 less one, 236; frame j of count at j * 236 / (count - 1) rounded down.
const std::vector<A_long> kSpread4{0, 78, 157, 236};
const std::vector<A_long> kSpread5{0, 59, 118, 177, 236};
const std::vector<A_long> kSpread16{0,   15,  31,  47,  62,  78,  94,  110,
                                    125, 141, 157, 173, 188, 204, 220, 236};
// Split 100: frame j at j * 236 / 99 in whole numbers, but for the last frame. The plan's step is
// the double nearest 236 / 99, a little short of it, and 99 of them truncate to 235, not 236.
std::vector<A_long> Spread100() {
  // Multiplies before dividing, so nothing is lost until the final truncation: frame 50 is 11800 /
  // 99, which gives 119.
  std::vector<A_long> times;
  for (A_long j = 0; j < 100; ++j) times.push_back(j * 236 / 99);
  times.back() = 235;
  return times;
}

// Names the suite a render in this depth should sample with. The tests use it both to count
// acquisitions in the log and to refuse that suite.
const char* SamplingSuite(Depth depth) {
  switch (depth) {
    case Depth::k8: return kPFSampling8Suite;
    case Depth::k16: return kPFSampling16Suite;
    case Depth::kFloat: return kPFSamplingFloatSuite;
  }
  return "";
}

// Parameterised fixture with the steps the tests share. The helpers that return times and reports
// read the host's log, so they describe the render since the log was last cleared and need the log
// to be enabled.
class SmartRenderTest : public velm_test::RenderTest {
 protected:
  // Pre-renders and renders; the fault plan, if given, applies to the render alone.
  PF_Err Render(headless::SmartRequest& request, std::vector<Fault> faults = {}) {
    // EXPECT, not ASSERT: the ASSERT macros return without a value and so cannot be used in a
    // function that returns PF_Err.
    EXPECT_EQ(request.PreRender(), PF_Err_NONE);
    host_->faults().Clear();
    for (Fault& fault : faults) host_->faults().Add(std::move(fault));
    // Cleared after pre-render so that exact counts, such as two polls for each frame, do not
    // include calls made while preparing the request.
    host_->log().Clear();
    return request.Render();
  }
  // Draws from the layer_ and depth_ held at the moment of the call, so a test that changes the
  // layer has to do so first.
  std::unique_ptr<headless::OwnedWorld> Expected(const SheetLayout& layout) {
    return velm_test::ExpectedSheet(*layer_, layout, depth_);
  }
  // Times of the layer checkouts the render made, in order.
  std::vector<A_long> LayerTimes() const {
    std::vector<A_long> times;
    for (const auto& call : host_->log().Calls("checkout_param")) {
      // Argument 0 of a checkout is the parameter's index and argument 1 the time. The filter
      // leaves out checkouts of parameters other than the input layer.
      if (call.args[0] == velm::PARAM_INPUT) times.push_back(static_cast<A_long>(call.args[1]));
    }
    return times;
  }
  // One entry per report, holding its current and total values. For a sheet these are the frame's
  // index and the split, for example {2, 5} for the third of five frames.
  std::vector<std::vector<std::int64_t>> ProgressReports() const {
    std::vector<std::vector<std::int64_t>> reports;
    for (const auto& call : host_->log().Calls("progress")) reports.push_back(call.args);
    return reports;
  }
  // Treats the whole world as one cell. The right and bottom of a CellRect are exclusive, so width
  // and height are passed as they are.
  bool AllClear(const headless::OwnedWorld& world) const {
    return velm_test::CellIsClear(world,
                                  velm::CellRect{0, 0, world.shape().width, world.shape().height});
  }
};

// A layer of the size of the layout's cells, with padding bytes at the end of every row of the
// layer and the output.
struct SheetCase {
  const char* label;
  Controls controls;
  // The last column and row edges also give the size of the layer and output, so a case cannot
  // state a size that disagrees with its cells.
  SheetLayout sheet;
  // The defaults let a case leave out its last two fields, which then means 8 bits and no padding.
  Depth depth = Depth::k8;
  A_long padding = 0;
};

TEST_P(SmartRenderTest, DrawsTheContactSheet) {
  // The layer is at frame 10, time 40, for Current mode. Each odd size's edges are i * size / grid
  // rounded down: 101 / 3 gives 33 and 67, 7 / 3 gives 2 and 4, 37 / 3 gives 12 and 24, 31 / 3
  // gives 10 and 20.
  const CellGrid grid3_101x7{3, {0, 33, 67, 101}, {0, 2, 4, 7}};
  const CellGrid grid3_37x31{3, {0, 12, 24, 37}, {0, 10, 20, 31}};
  // Controls are split, mode, start, end and per. Start and End are percentages in 16.16 fixed
  // point: 0x320000 is 50, 0x5A0000 is 90. Per counts layer frames of 4 time units, so per 3 from
  // time 40 gives 40, 52, 64. The grid is the smallest whose square holds the split: 2 for 2 to 4
  // frames, 3 for 5 to 9, 4 for 16, 10 for 100.
  const SheetCase cases[] = {
      {"split 1 copies the frame at Start, 50% of 236", {1, 1, 0x320000}, {kWhole, {118}}},
      {"split 1, current mode", {1, kCurrent, 0x320000}, {kWhole, {40}}},
      {"split 2", {2}, {kGrid2, {0, 236}}},
      {"split 5 leaves cells 5 to 8 empty", {5}, {kGrid3, kSpread5}},
      {"split 16", {16}, {kGrid4, kSpread16}},
      {"split 100: cells of 4 x 3 from 10 x 10 blocks", {100}, {kGrid10, Spread100()}},
      {"start 90% (212) after end 20% (47) runs backwards by 41.25",
       {5, 1, 0x5A0000, 0x140000},
       {kGrid3, {212, 171, 130, 89, 47}}},
      {"current mode, per 3", {5, kCurrent, 0, 0, 3}, {kGrid3, {40, 52, 64, 76, 88}}},
      {"current mode, per 0 repeats the current frame",
       {4, kCurrent, 0, 0, 0},
       {kGrid2, {40, 40, 40, 40}}},
      {"current mode, per -4 goes before the start",
       {6, kCurrent, 0, 0, -4},
       {kGrid3, {40, 24, 8, -8, -24, -40}}},
      {"uneven cells clamp at the layer's edges; the last row holds frame 6 alone",
       {7},
       {kGrid3On41x29, {0, 39, 78, 118, 157, 196, 236}}},
      {"cell 2 of 101 starts at 67", {9}, {grid3_101x7, {0, 29, 59, 88, 118, 147, 177, 206, 236}}},
      {"padded rows", {5}, {kGrid3, kSpread5}, Depth::k8, 12},
      {"16-bit, split 1", {1}, {kWhole, {0}}, Depth::k16},
      {"16-bit, split 5", {5}, {kGrid3, kSpread5}, Depth::k16},
      {"16-bit, split 16, padded rows", {16}, {kGrid4, kSpread16}, Depth::k16, 8},
      {"16-bit, split 100", {100}, {kGrid10, Spread100()}, Depth::k16},
      {"float, split 1 at 100%", {1, 1, 0x640000}, {kWhole, {236}}, Depth::kFloat},
      {"float, split 2", {2}, {kGrid2, {0, 236}}, Depth::kFloat},
      {"float, split 5, uneven, padded",
       {5, kCurrent, 0, 0, -1},
       {grid3_37x31, {40, 36, 32, 28, 24}},
       Depth::kFloat,
       16},
      {"float, split 100", {100}, {kGrid10, Spread100()}, Depth::kFloat},
  };
  for (const SheetCase& c : cases) {
    const A_long width = c.sheet.cells.columns.back(), height = c.sheet.cells.rows.back();
    UseLayer(width, height, c.depth, c.padding);
    Set(c.controls);
    auto request = Request();
    request->output_shape = WorldShape{width, height, c.depth, c.padding};
    ASSERT_EQ(Render(*request), PF_Err_NONE) << c.label;
    // The sheet from Expected is a temporary that lives until the end of this statement, so it can
    // be passed by reference but not kept.
    EXPECT_TRUE(velm_test::SamePicture(*request->output(), *Expected(c.sheet))) << c.label;

    const int frames = static_cast<int>(c.sheet.times.size());
    EXPECT_EQ(LayerTimes(), c.sheet.times) << c.label;
    // One poll comes before the cell is drawn and one after it, and this holds for a single copied
    // frame as well.
    EXPECT_EQ(host_->log().Count("abort"), 2 * frames) << c.label;
    std::vector<std::vector<std::int64_t>> progress;
    // A grid of 1 expects no report at all, so the list stays empty. Otherwise each frame reports
    // its own index against the split, not against the number of cells.
    if (c.sheet.cells.grid > 1) {
      for (int j = 0; j < frames; ++j) progress.push_back({j, c.controls.split});
    }
    EXPECT_EQ(ProgressReports(), progress) << c.label;
    if (c.sheet.cells.grid == 1) {
      EXPECT_EQ(host_->log().Count("utils.copy"), 1) << c.label;
      EXPECT_EQ(host_->log().Count("area_sample") + host_->log().Count("area_sample16") +
                    host_->log().Count("area_sample_float"),
                0)
          << c.label << ": a single frame is copied, not sampled";
    } else {
      int sampling_acquisitions = 0;
      for (const auto& call : host_->log().Calls("AcquireSuite")) {
        // Other suites are acquired during a render too, so entries are matched by name. The count
        // of one shows that the suite is fetched for the first cell and kept for the rest.
        sampling_acquisitions += call.text == SamplingSuite(c.depth) ? 1 : 0;
      }
      EXPECT_EQ(sampling_acquisitions, 1) << c.label << ": the depth's suite, once";
      EXPECT_EQ(host_->log().Count("utils.copy"), 0) << c.label;
    }
  }
}

// With nothing observing the host, the samplers serve the frames' block means, and the sheet is
// the same in every depth. On a layer whose sides are multiples of the grid every sample is a
// whole block (the frames' pixels are cleared to show it); on other layers the blocks that reach
// past the layer's edge are sampled from its pixels.
TEST_P(SmartRenderTest, FramesWithBlockMeansAreSampledFromTheirMeans) {
  const CellGrid grid4_40x32{4, {0, 10, 20, 30, 40}, {0, 8, 16, 24, 32}};
  const CellGrid grid3_39x30{3, {0, 13, 26, 39}, {0, 10, 20, 30}};
  // 43 / 10 and 37 / 10: the edges are i * 4.3 and i * 3.7 rounded down.
  const CellGrid grid10_43x37{
      10, {0, 4, 8, 12, 17, 21, 25, 30, 34, 38, 43}, {0, 3, 7, 11, 14, 18, 22, 25, 29, 33, 37}};
  const SheetCase cases[] = {
      {"split 4", {4}, {kGrid2, kSpread4}},
      {"split 16", {16}, {grid4_40x32, kSpread16}},
      {"split 100, padded rows", {100}, {kGrid10, Spread100()}, Depth::k8, 12},
      {"16-bit, split 16", {16}, {grid4_40x32, kSpread16}, Depth::k16},
      {"float, split 9",
       {9},
       {grid3_39x30, {0, 29, 59, 88, 118, 147, 177, 206, 236}},
       Depth::kFloat},
      {"uneven cells", {7}, {kGrid3On41x29, {0, 39, 78, 118, 157, 196, 236}}},
      {"float, split 100, uneven cells", {100}, {grid10_43x37, Spread100()}, Depth::kFloat},
  };
  // Logging counts as observing the host, so it has to be off before the first render for the
  // block means to be used.
  host_->set_log_enabled(false);
  for (const SheetCase& c : cases) {
    const A_long grid = c.sheet.cells.grid;
    const A_long width = c.sheet.cells.columns.back(), height = c.sheet.cells.rows.back();
    // True when both sides divide evenly: 40 x 32 in a grid of 4 gives cells of 10 x 8, each pixel
    // averaging a full 4 x 4 block. 41 x 29 in a grid of 3 leaves remainders of 2, so those frames
    // keep their pixels.
    const bool whole_blocks = width % grid == 0 && height % grid == 0;
    UseLayer(width, height, c.depth, c.padding);
    // The block side equals the grid because a cell is the layer shrunk by that factor. The render
    // reads this wrapper while Expected still reads layer_, the coded layer beneath it. A sample
    // taken from cleared pixels would therefore make the pictures differ.
    instance_->layer = std::make_shared<velm_test::BlockMeansLayer>(layer_, grid, whole_blocks);
    Set(c.controls);
    auto request = Request();
    request->output_shape = WorldShape{width, height, c.depth, c.padding};
    ASSERT_EQ(Render(*request), PF_Err_NONE) << c.label;
    EXPECT_TRUE(velm_test::SamePicture(*request->output(), *Expected(c.sheet))) << c.label;
  }
  host_->set_log_enabled(true);
}

// A frame whose cell holds at least one pixel: j is its position on the sheet, which progress
// reports, and time is where the layer is checked out.
struct DrawnFrame {
  A_long j, time;
};

// A grid with more columns and rows than the layer has pixels leaves cells empty: their frames
// are neither checked out nor sampled nor reported, and the render still succeeds.
TEST_P(SmartRenderTest, FramesWhoseCellIsEmptyMakeNoHostCall) {
  const struct {
    A_long width, height, split;
    std::vector<DrawnFrame> drawn;
  } cases[] = {
      // Grid 4: column edges 0 0 1 2 3, row edges 0 0 1 1 2; column 0 and rows 0 and 2 are empty.
      // Times j * 236 / 15.
      {3, 2, 16, {{5, 78}, {6, 94}, {7, 110}, {13, 204}, {14, 220}, {15, 236}}},
      // Grid 3: column edges 0 0 1 2, row edges 0 1 3 5; column 0 is empty. Times j * 29.5.
      {2, 5, 9, {{1, 29}, {2, 59}, {4, 118}, {5, 147}, {7, 206}, {8, 236}}},
      // Grid 10: only column 9 and row 9 hold a pixel; frame 99 at 235, as in Spread100.
      {1, 1, 100, {{99, 235}}},
  };
  for (const auto& c : cases) {
    UseLayer(c.width, c.height, depth_);
    Set(Controls{c.split});
    std::vector<A_long> times;
    std::vector<std::vector<std::int64_t>> progress;
    for (const DrawnFrame& frame : c.drawn) {
      times.push_back(frame.time);
      // Skipped frames leave gaps in the reported indexes and the total stays the split. The 3 x 2
      // layer reports 5, 6, 7, 13, 14 and 15, each of 16.
      progress.push_back({frame.j, c.split});
    }
    const std::string label = std::to_string(c.width) + " x " + std::to_string(c.height) +
                              ", split " + std::to_string(c.split);
    auto request = Request();
    ASSERT_EQ(Render(*request), PF_Err_NONE) << label;
    EXPECT_EQ(LayerTimes(), times) << label;
    EXPECT_EQ(ProgressReports(), progress) << label;
    // Empty cells are not polled either: the six drawn frames of the first case give 12 polls, not
    // 32.
    EXPECT_EQ(host_->log().Count("abort"), static_cast<int>(2 * times.size())) << label;
    EXPECT_EQ(host_->log().Count("checkin_param"), static_cast<int>(times.size())) << label;
  }
}

TEST_P(SmartRenderTest, TimesSpreadOverTheLayerAndRunBackwardsWhenStartIsAfterEnd) {
  // 60 frames of 4: span 236. Start 90% gives 212, End 20% gives 47, a step of -41.25, each
  // product truncated toward zero.
  Set({5, 1, 0x5A0000, 0x140000});
  auto request = Request();
  ASSERT_EQ(Render(*request), PF_Err_NONE);
  EXPECT_THAT(LayerTimes(), ElementsAre(212, 171, 130, 89, 47));
  // Current mode steps by per times the layer's time step: -2 * 4 is -8 from time 40, with Start
  // and End left at 0.
  Set({4, kCurrent, 0, 0, -2});
  auto current = Request();
  ASSERT_EQ(Render(*current), PF_Err_NONE);
  EXPECT_THAT(LayerTimes(), ElementsAre(40, 32, 24, 16));
}

// A layer of 60 frames at 29.97 fps (time step 1001 in a scale of 30000): the times come from its
// own step and every checkout passes that step and scale on.
TEST_P(SmartRenderTest, TimesFollowTheLayersOwnTimeStepAndScale) {
  instance_->time_step = 1001;
  instance_->time_scale = 30000;
  instance_->total_time = 60 * 1001;
  instance_->current_time = 10 * 1001;
  // The coded layer picks its frame as time / time_step rounded down, so it needs the same step of
  // 1001 as the instance. Time 14764 is then frame 14.
  layer_ = std::make_shared<velm_test::CodedLayer>(kWidth, kHeight, Depth::k8, 1001);
  // Both pointers have to change: the render reads the instance's layer, while Expected reads
  // layer_.
  instance_->layer = layer_;
  const struct {
    const char* label;
    Controls controls;
    std::vector<A_long> times;
  } cases[] = {
      // Span 59 * 1001 = 59059: Start 25% at 14764.75, End 75% at 44294.25, both truncated; a
      // step of 29530 / 3, each product truncated: frames 14, 24, 34 and 44.
      {"normal, 25% to 75%", {4, 1, 0x190000, 0x4B0000}, {14764, 24607, 34450, 44294}},
      {"current, per 2", {4, kCurrent, 0, 0, 2}, {10010, 12012, 14014, 16016}},
  };
  for (const auto& c : cases) {
    Set(c.controls);
    auto request = Request();
    ASSERT_EQ(Render(*request), PF_Err_NONE) << c.label;
    EXPECT_EQ(LayerTimes(), c.times) << c.label;
    for (const auto& call : host_->log().Calls("checkout_param")) {
      EXPECT_EQ((std::vector<std::int64_t>{call.args[2], call.args[3]}),
                (std::vector<std::int64_t>{1001, 30000}))
          << c.label << ": the step and scale of the checkout at " << call.args[1];
    }
    EXPECT_TRUE(velm_test::SamePicture(*request->output(), *Expected({kGrid2, c.times})))
        << c.label;
  }
}

TEST_P(SmartRenderTest, SplitTwoOnAFullSizeLayerFillsTheTopRowAndReportsEachFrame) {
  UseLayer(1920, 1080, Depth::k8);
  Set({2});
  // With the log off there are no entries to read progress from, so the observer below collects
  // the reports instead.
  host_->set_log_enabled(false);
  std::vector<std::pair<A_long, A_long>> reports;
  host_->progress_observer = [&reports](A_long current, A_long total) {
    reports.emplace_back(current, total);
  };
  const headless::RenderResult result = headless::RenderFrame(*host_, *instance_, Depth::k8);
  ASSERT_EQ(result.err, PF_Err_NONE);
  ASSERT_NE(result.output, nullptr);
  const CellGrid halves{2, {0, 960, 1920}, {0, 540, 1080}};
  EXPECT_TRUE(velm_test::SamePicture(*result.output, *Expected({halves, {0, 236}})));
  // Frames 0 and 1 take the top two cells, so the lower half of the grid of 2 has no frame and has
  // to stay clear.
  EXPECT_TRUE(velm_test::CellIsClear(*result.output, velm::CellRect{0, 540, 1920, 1080}));
  EXPECT_THAT(reports,
              ElementsAre(std::pair<A_long, A_long>{0, 2}, std::pair<A_long, A_long>{1, 2}));
}

// An 8-bit layer is rendered at 16 bits. The render should pick its sampling suite by the
// project's depth, and the host's widening of the pixels should show in the averages.
TEST_P(SmartRenderTest, RendersTheLayersFramesInTheProjectsDepth) {
  UseLayer(40, 30, Depth::k8);
  Set({4});
  const headless::RenderResult result = headless::RenderFrame(*host_, *instance_, Depth::k16);
  ASSERT_EQ(result.err, PF_Err_NONE);
  EXPECT_EQ(result.output->shape().depth, Depth::k16);
  int sixteen = 0;
  for (const auto& call : host_->log().Calls("AcquireSuite")) {
    sixteen += call.text == kPFSampling16Suite ? 1 : 0;
  }
  EXPECT_EQ(sixteen, 1);
  // Frame 0 of the 8-bit layer, widened: its top-left 2 x 2 block lands at (0, 0).
  PF_Pixel16 expected{};
  const PF_Pixel p[] = {velm_test::CodedPixel(0, 0, 0), velm_test::CodedPixel(0, 1, 0),
                        velm_test::CodedPixel(0, 0, 1), velm_test::CodedPixel(0, 1, 1)};
  const auto mean = [&p](A_u_char PF_Pixel::*channel) {
    int sum = 0;
    // Scales 0 to 255 onto 0 to 32768, rounded to nearest by adding half the divisor: 128 becomes
    // 16448 and 255 becomes 32768. Each pixel is widened before the averaging, and the other order
    // could round differently.
    for (const PF_Pixel& q : p) sum += (q.*channel * 32768 * 2 + 255) / (2 * 255);
    // Adding 2 before dividing by 4 rounds the mean to nearest, halves upward. The largest sum, 4
    // * 32768, fits an int and its mean fits 16 bits.
    return static_cast<A_u_short>((sum + 2) / 4);
  };
  expected = PF_Pixel16{mean(&PF_Pixel::alpha), mean(&PF_Pixel::red), mean(&PF_Pixel::green),
                        mean(&PF_Pixel::blue)};
  const PF_Pixel16& got = *result.output->At<PF_Pixel16>(0, 0);
  EXPECT_EQ((std::vector<int>{got.alpha, got.red, got.green, got.blue}),
            (std::vector<int>{expected.alpha, expected.red, expected.green, expected.blue}));
}

// One point at which the host reports a cancellation: a frame, and which of its two polls.
struct CancelCase {
  int frame;            // j, the frame being drawn
  bool after_sampling;  // the second poll of frame j reports the cancellation
};

TEST_P(SmartRenderTest, CancellingDuringFrameJKeepsTheFramesBefore) {
  const Controls controls{5};
  const SheetLayout sheet{kGrid3, kSpread5};
  for (const CancelCase& c : {CancelCase{0, false}, CancelCase{0, true}, CancelCase{2, false},
                              CancelCase{2, true}, CancelCase{4, false}, CancelCase{4, true}}) {
    const std::string label = "frame " + std::to_string(c.frame) +
                              (c.after_sampling ? ", after its cell" : ", before its cell");
    Set(controls);
    auto request = Request();
    // Polls are counted from 1, two for each frame: frame 2 is polled by calls 5 and 6.
    const int poll = 2 * c.frame + (c.after_sampling ? 2 : 1);
    EXPECT_EQ(Render(*request, {Fault{"abort", poll, false, kHostError}}), kHostError) << label;
    auto expected = Expected(sheet);
    // A cancellation at the second poll comes after the cell was filled, so that cell stays on the
    // sheet. For frame 2 clearing then starts at cell 3 instead of 2.
    const int first_clear = c.after_sampling ? c.frame + 1 : c.frame;
    for (int j = first_clear; j < 9; ++j) velm_test::ClearCell(*expected, kGrid3.Cell(j));
    EXPECT_TRUE(velm_test::SamePicture(*request->output(), *expected)) << label;
    EXPECT_EQ(host_->log().Count("abort"), poll) << label;
    EXPECT_EQ(LayerTimes().size(), static_cast<std::size_t>(c.frame + 1)) << label;
    EXPECT_EQ(host_->log().Count("checkin_param"), c.frame + 1) << label << ": frame j checked in";
    // Frame j itself is not reported, because its report would come after the second poll and the
    // checkin.
    EXPECT_EQ(ProgressReports().size(), static_cast<std::size_t>(c.frame)) << label;
  }
}

TEST_P(SmartRenderTest, CancellingASingleFrameLeavesTheOutputCleared) {
  for (int poll : {1, 2}) {
    Set({1});
    auto request = Request();
    EXPECT_EQ(Render(*request, {Fault{"abort", poll, false, kHostError}}), kHostError);
    EXPECT_EQ(host_->log().Count("utils.copy"), poll == 1 ? 0 : 1) << "poll " << poll;
    // At poll 2 the copy has already been made, so the output is examined only when the first poll
    // cancels.
    if (poll == 1) {
      EXPECT_TRUE(AllClear(*request->output()));
    }
    EXPECT_EQ(host_->log().Count("checkin_param"), 1) << "poll " << poll;
  }
}

TEST_P(SmartRenderTest, ARefusedCheckoutOfFrameJEndsTheSheetThere) {
  const Controls controls{16};
  for (int j : {0, 1, 7, 15}) {
    Set(controls);
    auto request = Request();
    // Each frame makes one checkout and calls are counted from 1, so frame j is refused at call j
    // + 1.
    EXPECT_EQ(Render(*request, {Fault{"checkout_param", j + 1, false, kHostError}}), kHostError)
        << "frame " << j;
    auto expected = Expected({kGrid4, kSpread16});
    // Cell j is cleared too: without its frame nothing was sampled into it.
    for (int cell = j; cell < 16; ++cell) velm_test::ClearCell(*expected, kGrid4.Cell(cell));
    EXPECT_TRUE(velm_test::SamePicture(*request->output(), *expected)) << "frame " << j;
    EXPECT_EQ(host_->log().Count("checkin_param"), j + 1)
        << "frame " << j << ": the refused one is checked in too";
    EXPECT_EQ(ProgressReports().size(), static_cast<std::size_t>(j)) << "frame " << j;
  }
}

TEST_P(SmartRenderTest, AFailingSampleStopsWritingAtThatPixel) {
  Set({4});  // grid 2: cell 0 is 20 x 15
  auto request = Request();
  EXPECT_EQ(Render(*request, {Fault{"area_sample", 27, false, kHostError}}), kHostError);
  auto expected = Expected({kGrid2, kSpread4});
  // Row 0 of cell 0 (20 pixels) and 6 pixels of row 1 are written; the 27th sample failed.
  velm_test::ClearCell(*expected, velm::CellRect{6, 1, 20, 2});
  // The three cleared areas together are everything after pixel 26: the rest of row 1 in cell 0,
  // all rows from 2 down across both columns, and here below, the top two rows of cell 1.
  velm_test::ClearCell(*expected, velm::CellRect{0, 2, 40, 30});
  velm_test::ClearCell(*expected, velm::CellRect{20, 0, 40, 2});
  EXPECT_TRUE(velm_test::SamePicture(*request->output(), *expected));
  EXPECT_EQ(host_->log().Count("area_sample"), 27);
  EXPECT_EQ(host_->log().Count("abort"), 1) << "no poll after a failed cell";
  EXPECT_EQ(host_->log().Count("checkin_param"), 1);
  EXPECT_TRUE(ProgressReports().empty());
}

TEST_P(SmartRenderTest, AFailingCheckinEndsTheSheetAfterThatFrame) {
  Set({4});
  auto request = Request();
  EXPECT_EQ(Render(*request, {Fault{"checkin_param", 2, false, kHostError}}), kHostError);
  auto expected = Expected({kGrid2, kSpread4});
  // Frame 1 was drawn before its checkin failed, so cells 0 and 1 both stay and clearing starts at
  // 2.
  for (int j = 2; j < 4; ++j) velm_test::ClearCell(*expected, kGrid2.Cell(j));
  EXPECT_TRUE(velm_test::SamePicture(*request->output(), *expected));
  // Progress follows a successful checkin, so frame 1 is on the sheet but was not reported.
  EXPECT_THAT(ProgressReports(), ElementsAre(std::vector<std::int64_t>{0, 4}));
}

// A world shape to force on the input or the output. An empty optional leaves the request's own
// shape in place.
struct ShapeCase {
  const char* label;
  std::optional<WorldShape> input, output;
  PF_Err expected;
};

// The output's height has to equal the input's, while its width may be larger but not smaller.
// Rows stored bottom-up are refused on either side. Padding of 3 bytes after 40 pixels of 4 bytes
// makes rows of 163 bytes, not a whole number of pixels, and is accepted.
TEST_P(SmartRenderTest, WorldsThatDoNotFitEndTheRenderBeforeAnySampling) {
  const ShapeCase cases[] = {
      {"output one row short", std::nullopt, WorldShape{40, 29}, velm::ERR_WORLD_MISMATCH},
      {"output one row taller", std::nullopt, WorldShape{40, 31}, velm::ERR_WORLD_MISMATCH},
      {"output one pixel narrower", std::nullopt, WorldShape{39, 30}, velm::ERR_WORLD_MISMATCH},
      {"input rows bottom-up", WorldShape{40, 30, Depth::k8, 0, true}, std::nullopt,
       velm::ERR_WORLD_MISMATCH},
      {"output rows bottom-up", std::nullopt, WorldShape{40, 30, Depth::k8, 0, true},
       velm::ERR_WORLD_MISMATCH},
      {"input rows of 40.75 pixels", WorldShape{40, 30, Depth::k8, 3}, std::nullopt, PF_Err_NONE},
      {"output wider than the input", std::nullopt, WorldShape{45, 30}, PF_Err_NONE},
  };
  for (const ShapeCase& c : cases) {
    Set({4});
    auto request = Request();
    request->input_shape = c.input;
    request->output_shape = c.output;
    EXPECT_EQ(Render(*request), c.expected) << c.label;
    const int samples = host_->log().Count("area_sample");
    if (c.expected == PF_Err_NONE) {
      // Each sheet pixel takes one sample, so four cells of 20 x 15 need 1200 whatever the
      // output's extra width.
      EXPECT_EQ(samples, 40 * 30) << c.label << ": the sheet follows the input's width";
      // For the 45-wide output this covers columns 40 to 44. When the output is 40 wide the
      // rectangle is empty.
      const velm::CellRect beyond{40, 0, request->output()->shape().width, 30};
      EXPECT_TRUE(velm_test::CellIsClear(*request->output(), beyond)) << c.label;
    } else {
      EXPECT_EQ(samples, 0) << c.label;
      EXPECT_EQ(host_->log().Count("checkout_param"), 0) << c.label;
      EXPECT_TRUE(AllClear(*request->output())) << c.label << ": the output is left cleared";
    }
    EXPECT_EQ(host_->log().Count("AcquireSuite"), host_->log().Count("ReleaseSuite")) << c.label;
  }
}

struct EarlyFailureCase {
  const char* label;
  std::vector<Fault> faults;
  std::optional<PF_PixelFormat> format;
  // True for failures that come after the fill, when the output has to be clear already. Where it
  // is false the output is not examined, as the failure came before or in the fill.
  bool output_cleared;
};

TEST_P(SmartRenderTest, FailuresBeforeThePlanEndTheRenderWith516) {
  const EarlyFailureCase cases[] = {
      {"the record's handle does not lock", {Fault{"host_lock_handle", 1, false, 0}}, {}, false},
      {"checkout_layer_pixels fails",
       {Fault{"checkout_layer_pixels", 1, false, kHostError}},
       {},
       false},
      {"checkout_output fails", {Fault{"checkout_output", 1, false, kHostError}}, {}, false},
      {"fill fails", {Fault{"utils.fill", 1, false, kHostError}}, {}, false},
      {"PF_GetPixelFormat fails", {Fault{"PF_GetPixelFormat", 1, false, kHostError}}, {}, true},
      {"an unknown pixel format", {}, PF_PixelFormat{0x12345678}, true},
      {"the placeholder format", {}, PF_PixelFormat_INVALID, true},
  };
  for (const EarlyFailureCase& c : cases) {
    Set({4});
    auto request = Request();
    request->input_format = c.format;
    // The injected kHostError is replaced by 516 at this stage, unlike an error from a checkout,
    // poll or sample once frames are being drawn, which is returned as it is.
    EXPECT_EQ(Render(*request, c.faults), PF_Err_BAD_CALLBACK_PARAM) << c.label;
    EXPECT_EQ(host_->log().Count("checkout_param"), 0) << c.label;
    if (c.output_cleared) {
      EXPECT_TRUE(AllClear(*request->output())) << c.label;
    }
    EXPECT_EQ(host_->log().Count("AcquireSuite"), host_->log().Count("ReleaseSuite")) << c.label;
  }
}

TEST_P(SmartRenderTest, AMissingWorldSuiteIsShownToTheUser) {
  Set({4});
  auto request = Request();
  ASSERT_EQ(request->PreRender(), PF_Err_NONE);
  host_->faults().RefuseSuite(kPFWorldSuite, 2);
  // Prepared and run in two steps because the message and flags are read from the command's own
  // out_data afterwards.
  headless::Command render = request->PrepareRender();
  EXPECT_EQ(request->Run(render), PF_Err_BAD_CALLBACK_PARAM);
  EXPECT_STREQ(render.out_data.return_msg, "Couldn't load suite.");
  EXPECT_EQ(render.out_data.out_flags & PF_OutFlag_DISPLAY_ERROR_MESSAGE,
            PF_OutFlag_DISPLAY_ERROR_MESSAGE);
}

// The cache throws in the middle of frame 0: the guards must still check the frame in and
// release "PF World Suite", which the host's accounting would report otherwise.
TEST_P(SmartRenderTest, AMissingSamplingSuiteEndsTheRenderWith516AndLeavesNothingOut) {
  for (Depth depth : {Depth::k8, Depth::k16, Depth::kFloat}) {
    UseLayer(kWidth, kHeight, depth);
    Set({4});
    auto request = Request();
    ASSERT_EQ(request->PreRender(), PF_Err_NONE);
    // Set after pre-render so that it meets the render alone. The fixture's Render clears the
    // fault plan and takes only Fault entries, so the two stages are run by hand here.
    host_->faults().RefuseSuite(SamplingSuite(depth), 1);
    host_->log().Clear();
    EXPECT_EQ(request->Render(), PF_Err_BAD_CALLBACK_PARAM);
    EXPECT_EQ(host_->log().Count("checkout_param"), 1);
    EXPECT_EQ(host_->log().Count("checkin_param"), 1);
    EXPECT_TRUE(AllClear(*request->output()));
    // Lifts the refusal before the next depth begins its own pre-render.
    host_->faults().Clear();
  }
}

TEST_P(SmartRenderTest, MakesItsHostCallsInOrder) {
  Set({2});
  UseLayer(4, 2, Depth::k8);  // two cells of 2 x 1
  auto request = Request();
  ASSERT_EQ(Render(*request), PF_Err_NONE);
  const std::string a = "AcquireSuite", s = "area_sample";
  // Two frames of two samples each. The sampling suite is acquired after the first poll, just
  // before the first sample, and not again for frame 1. All three releases come after the last
  // progress report.
  EXPECT_THAT(host_->log().Ops(),
              ElementsAre(a, "host_lock_handle", "host_unlock_handle", "checkout_layer_pixels",
                          "checkout_output", "utils.fill", a, "PF_GetPixelFormat", "checkout_param",
                          "abort", a, s, s, "abort", "checkin_param", "progress", "checkout_param",
                          "abort", s, s, "abort", "checkin_param", "progress", "ReleaseSuite",
                          "ReleaseSuite", "ReleaseSuite"));
  const auto acquired = host_->log().Calls("AcquireSuite");
  ASSERT_EQ(acquired.size(), 3u);
  EXPECT_EQ(acquired[1].text, kPFWorldSuite);
  EXPECT_EQ(acquired[1].args, std::vector<std::int64_t>{2});
  EXPECT_EQ(acquired[2].text, kPFSampling8Suite);
}

TEST_P(SmartRenderTest, SeveralThreadsRenderThroughOneHostAtOnce) {
  const Controls controls[] = {{16}, {5, kCurrent, 0, 0, -3}, {100}, {2, 1, 0x640000, 0}};
  // Matched to controls by position: per -3 steps by -12 from 40, and Start 100% with End 0% gives
  // 236, then 0.
  const SheetLayout sheets[] = {{kGrid4, kSpread16},
                                {kGrid3, {40, 28, 16, 4, -8}},
                                {kGrid10, Spread100()},
                                {kGrid2, {236, 0}}};
  std::vector<headless::Instance*> instances;
  std::vector<std::shared_ptr<velm_test::CodedLayer>> layers;
  for (const Controls& c : controls) {
    headless::Instance& instance = host_->NewInstance();
    ASSERT_EQ(host_->Send(PF_Cmd_SEQUENCE_SETUP, &instance), PF_Err_NONE);
    // The expected times rest on the fixture's timing, so each new instance has to be given the
    // same step, length, scale and current time.
    instance.time_step = instance_->time_step;
    instance.total_time = instance_->total_time;
    instance.time_scale = instance_->time_scale;
    instance.current_time = instance_->current_time;
    layers.push_back(
        std::make_shared<velm_test::CodedLayer>(kWidth, kHeight, Depth::k16, kTimeStep));
    instance.layer = layers.back();
    instance.values.Set(velm::PARAM_SPLIT, c.split);
    instance.values.Set(velm::PARAM_MODE, c.mode);
    instance.values.Set(velm::PARAM_START, c.start);
    instance.values.Set(velm::PARAM_END, c.end);
    instance.values.Set(velm::PARAM_PER, c.per);
    instances.push_back(&instance);
  }
  for (bool logged : {true, false}) {  // the tests' way, and the renderer's
    host_->set_log_enabled(logged);
    // Sized before any thread starts, so each thread assigns its own element and the vector never
    // reallocates under them.
    std::vector<headless::RenderResult> results(instances.size());
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < instances.size(); ++i) {
      // The index is captured by value because the loop goes on changing it. The rest is captured
      // by reference, which is valid because the threads are joined before these variables go out
      // of scope.
      threads.emplace_back([&, i] {
        for (int round = 0; round < 3; ++round) {
          results[i] = headless::RenderFrame(*host_, *instances[i], Depth::k16);
        }
      });
    }
    // Joined before any result is read, and before an ASSERT can return: destroying a thread that
    // is still joinable ends the program.
    for (std::thread& t : threads) t.join();
    for (std::size_t i = 0; i < instances.size(); ++i) {
      ASSERT_EQ(results[i].err, PF_Err_NONE) << "thread " << i;
      const auto expected = velm_test::ExpectedSheet(*layers[i], sheets[i], Depth::k16);
      EXPECT_TRUE(velm_test::SamePicture(*results[i].output, *expected))
          << "thread " << i << (logged ? ", logged" : ", unlogged");
    }
  }
}

// TEST_P bodies run only once the suite is instantiated; this runs them for both variants.
VELM_INSTANTIATE_FOR_BOTH_VARIANTS(SmartRenderTest);

}  // namespace
