// The effect inside the renderer, in-process and for both builds of the plug-in: the sheet of
// the built-in clip at each depth, and an error of the plug-in passed on with its message.
#include <gtest/gtest.h>

#include "cli/effect/effect_session.h"
#include "cli/media_in/pattern_frame_source.h"
#include "params/param_ids.h"
#include "render/frame_plan.h"
#include "tests/cli/support/frame_number.h"
#include "tests/support/plugin_variants.h"

namespace {

using velm_test::Variant;

// The clip, and so the sheet cut into cells below, has this size; the cell rectangles are right
// only if both use the same numbers.
constexpr A_long kWidth = 320, kHeight = 180;

class EffectSessionTest : public ::testing::TestWithParam<Variant> {
 protected:
  // Builds a 48-frame pattern clip at the given depth, wraps it in a layer and starts a session of
  // the plug-in variant under test on it. Failures are only EXPECTs, so the session may come back
  // null and callers assert on it before use.
  std::unique_ptr<cli::EffectSession> Start(headless::Depth depth, cli::EffectControls controls) {
    std::unique_ptr<cli::PatternFrameSource> clip;
    EXPECT_TRUE(cli::PatternFrameSource::Create(cli::PatternSpec{kWidth, kHeight, {24, 1}, 48},
                                                depth, &clip)
                    .ok());
    layer_ = std::make_shared<cli::ClipLayer>(std::move(clip), 18);
    cli::SessionSetup setup;
    setup.plugin_path = GetParam().path;
    setup.depth = depth;
    setup.controls = controls;
    std::unique_ptr<cli::EffectSession> session;
    const cli::Status status = cli::EffectSession::Start(setup, layer_, &session);
    EXPECT_TRUE(status.ok()) << status.message();
    return session;
  }

  // Shared with the session so that a test can read the source's counters after a render. Each
  // Start replaces it, so it belongs to the latest session.
  std::shared_ptr<cli::ClipLayer> layer_;
};

TEST_P(EffectSessionTest, EachCellOfTheSheetShowsItsPlannedFrameAtEveryDepth) {
  for (headless::Depth depth :
       {headless::Depth::k8, headless::Depth::k16, headless::Depth::kFloat}) {
    const cli::EffectControls controls{4, velm::MODE_CURRENT, 0, 0x640000, 7};
    auto session = Start(depth, controls);
    ASSERT_NE(session, nullptr);
    std::unique_ptr<headless::OwnedWorld> sheet;
    const cli::Status status = session->Render(10, &sheet);
    ASSERT_TRUE(status.ok()) << status.message();
    ASSERT_EQ(sheet->shape().depth, depth);
    const cli_test::Picture picture = cli_test::PictureOf(*sheet);
    // The plan is worked out here apart from the session, from the same count, mode, step and time
    // as the controls and Render call above; total_time is the clip's 48 frames. Change one side
    // and the other must follow.
    velm::FramePlanInputs in;
    in.count = 4;
    in.mode = velm::MODE_CURRENT;
    in.per = 7;
    in.current_time = 10;
    in.total_time = 48;
    const velm::FramePlan plan = velm::Plan(in);
    for (int j = 0; j < 4; ++j) {
      const velm::CellRect cell = velm::CellRectFor(plan, j, kWidth, kHeight);
      // The number is read back from the cell's pixels, so a right frame in the wrong cell fails
      // too.
      EXPECT_EQ(cli_test::ReadFrameNumber(picture, cell.x0, cell.y0, cell.x1, cell.y1),
                velm::FrameTime(plan, j))
          << "cell " << j;
    }
    EXPECT_THAT(session->host().Violations(), ::testing::IsEmpty());
  }
}

TEST_P(EffectSessionTest, ASheetRenderedAgainDecodesNothingNew) {
  auto session =
      Start(headless::Depth::k8, cli::EffectControls{9, velm::MODE_NORMAL, 0, 0x640000, 1});
  ASSERT_NE(session, nullptr);
  std::unique_ptr<headless::OwnedWorld> first, second;
  ASSERT_TRUE(session->Render(0, &first).ok());
  // Taken after the first render, so the frames that one needed are not counted against the
  // second.
  const std::int64_t produced = layer_->source().frames_produced();
  ASSERT_TRUE(
      session->Render(7, &second).ok());  // Normal mode: the same nine frames (0, 5, 11, ...)
  // Nine cells over 48 frames step by 5.33, giving 0, 5, 11, 16 and so on; 7 is not among them, so
  // moving the current time there costs one frame.
  EXPECT_EQ(layer_->source().frames_produced(), produced + 1) << "only the new current-time frame";
  EXPECT_EQ(first->PixelBytes(), second->PixelBytes());
}

TEST_P(EffectSessionTest, APluginErrorIsReportedWithItsMessage) {
  auto session =
      Start(headless::Depth::k8, cli::EffectControls{4, velm::MODE_NORMAL, 0, 0x640000, 1});
  ASSERT_NE(session, nullptr);
  // Set after Start, so the session starts without the fault and the render is what meets it.
  session->host().faults().RefuseSuite("PF World Suite", 2);
  std::unique_ptr<headless::OwnedWorld> sheet;
  const cli::Status status = session->Render(0, &sheet);
  ASSERT_FALSE(status.ok());
  EXPECT_NE(
      status.message().find("the plug-in failed SMART_RENDER with error 516: Couldn't load suite."),
      std::string::npos)
      << status.message();
}

TEST(PluginFailure, ShowsTheMessageOnlyWhenThePluginAsksForIt) {
  EXPECT_EQ(cli::PluginFailure(PF_Cmd_SMART_RENDER, 516, "Couldn't load suite.",
                               PF_OutFlag_DISPLAY_ERROR_MESSAGE),
            "the plug-in failed SMART_RENDER with error 516: Couldn't load suite.");
  // Without the display flag the text is left out, even though one is passed.
  EXPECT_EQ(cli::PluginFailure(PF_Cmd_SMART_PRE_RENDER, 4, "stale text", 0),
            "the plug-in failed SMART_PRE_RENDER with error 4");
}

VELM_INSTANTIATE_FOR_BOTH_VARIANTS(EffectSessionTest);

}  // namespace
