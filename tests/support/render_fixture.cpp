/*
 * Prepares an effect instance up to the point where a render can be requested, and keeps the
 * layer, the instance and the expected plan in step. SetUp sends the setup commands in order, then
 * gives the instance its times and a coded layer. Tests may then change the layer or controls
 * before making a request.
 */
#include "tests/support/render_fixture.h"

namespace velm_test {

void RenderTest::SetUp() {
  PluginTest::SetUp();
  ASSERT_EQ(host_->Send(PF_Cmd_GLOBAL_SETUP), PF_Err_NONE);
  ASSERT_EQ(host_->Send(PF_Cmd_PARAMS_SETUP), PF_Err_NONE);
  instance_ = &host_->NewInstance();
  ASSERT_EQ(host_->Send(PF_Cmd_SEQUENCE_SETUP, instance_), PF_Err_NONE);
  instance_->time_step = kTimeStep;
  // 240 time units in all; the current time of 40 is frame 10.
  instance_->total_time = kTimeStep * kFrames;
  instance_->time_scale = 100;
  instance_->current_time = 10 * kTimeStep;
  UseLayer(kWidth, kHeight, headless::Depth::k8);
  // Drops the setup calls, so that a test's trace starts with its own commands.
  host_->log().Clear();
}

void RenderTest::TearDown() {
  // Must come before the base TearDown, which reads the violations and is the last look at the
  // host.
  if (host_ != nullptr) host_->CheckNoStrayHandles();
  PluginTest::TearDown();
}

void RenderTest::UseLayer(A_long width, A_long height, headless::Depth depth, A_long row_padding) {
  // Request takes its depth from here, so a request made before a change of layer keeps the old
  // depth.
  width_ = width;
  height_ = height;
  depth_ = depth;
  layer_ = std::make_shared<CodedLayer>(width, height, depth, kTimeStep, row_padding);
  instance_->layer = layer_;
  instance_->width = width;
  instance_->height = height;
}

void RenderTest::Set(const Controls& c) {
  // Values left by an earlier Set must not linger.
  instance_->values.Clear();
  instance_->values.Set(velm::PARAM_SPLIT, c.split);
  instance_->values.Set(velm::PARAM_MODE, c.mode);
  instance_->values.Set(velm::PARAM_START, c.start);
  instance_->values.Set(velm::PARAM_END, c.end);
  instance_->values.Set(velm::PARAM_PER, c.per);
}

velm::FramePlan RenderTest::PlanFor(const Controls& c) const {
  // Reads the instance's times at the moment of the call, so a test that changes them must ask for
  // the plan again.
  return velm::Plan(
      velm::PlanInputs(c, instance_->current_time, instance_->time_step, instance_->total_time));
}

std::unique_ptr<headless::SmartRequest> RenderTest::Request() {
  return std::make_unique<headless::SmartRequest>(*host_, *instance_, depth_);
}

}  // namespace velm_test
