// Renders from four threads at once on two instances of one effect, as a host renders several
// frames in parallel, and compares every output with the same render made on one thread. Run
// under ThreadSanitizer by the tsan preset: the plug-in takes no locks, so any report is a race
// in the plug-in or in the host.
#include <array>
#include <memory>
#include <thread>
#include <vector>

#include "headless/driver/smart_request.h"
#include "params/param_ids.h"
#include "tests/support/coded_layer.h"
#include "tests/support/plugin_variants.h"

namespace {

using headless::Depth;

constexpr int kThreads = 4;
constexpr int kFramesPerInstance = 150;
constexpr A_long kTimeStep = 3;

struct Job {
  headless::Instance* instance;
  Depth depth;
  A_long time;
};

struct Rendered {
  PF_Err err = PF_Err_NONE;
  std::vector<unsigned char> pixels;
};

// One frame, the way the host renders it, at time (the instance itself is not touched, so that
// threads can share it).
Rendered Render(headless::Host& host, const Job& job) {
  headless::SmartRequest request(host, *job.instance, job.depth);
  Rendered rendered;
  headless::Command pre_render = request.PreparePreRender();
  pre_render.in_data.current_time = job.time;
  rendered.err = request.Run(pre_render);
  if (rendered.err == PF_Err_NONE) {
    headless::Command render = request.PrepareRender();
    render.in_data.current_time = job.time;
    rendered.err = request.Run(render);
  }
  if (request.output() != nullptr) rendered.pixels = request.output()->PixelBytes();
  return rendered;
}

class ConcurrentRenderTest : public velm_test::PluginTest {};

TEST_P(ConcurrentRenderTest, FourThreadsOnTwoInstancesRenderWhatOneThreadRenders) {
  ASSERT_EQ(host_->Send(PF_Cmd_GLOBAL_SETUP), PF_Err_NONE);
  ASSERT_EQ(host_->Send(PF_Cmd_PARAMS_SETUP), PF_Err_NONE);
  struct Setting {
    A_long split, mode, per;
    Depth depth;
    A_long width, height;
  };
  const std::array<Setting, 2> settings = {Setting{4, velm::MODE_NORMAL, 1, Depth::k8, 12, 10},
                                           Setting{5, velm::MODE_CURRENT, -2, Depth::k16, 9, 11}};
  std::vector<Job> jobs;
  for (const Setting& s : settings) {
    headless::Instance& instance = host_->NewInstance();
    ASSERT_EQ(host_->Send(PF_Cmd_SEQUENCE_SETUP, &instance), PF_Err_NONE);
    instance.layer = std::make_shared<velm_test::CodedLayer>(s.width, s.height, s.depth, kTimeStep);
    instance.width = s.width;
    instance.height = s.height;
    instance.time_step = kTimeStep;
    instance.total_time = kTimeStep * kFramesPerInstance;
    instance.values.Set(velm::PARAM_SPLIT, s.split);
    instance.values.Set(velm::PARAM_MODE, s.mode);
    instance.values.Set(velm::PARAM_PER, s.per);
    for (A_long f = 0; f < kFramesPerInstance; ++f) {
      jobs.push_back(Job{&instance, s.depth, f * kTimeStep});
    }
  }
  host_->set_log_enabled(false);

  std::vector<Rendered> alone;
  for (const Job& job : jobs) alone.push_back(Render(*host_, job));

  // Jobs dealt round the threads, so that each thread renders frames of both instances.
  std::vector<Rendered> together(jobs.size());
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (std::size_t i = static_cast<std::size_t>(t); i < jobs.size(); i += kThreads) {
        together[i] = Render(*host_, jobs[i]);
      }
    });
  }
  for (std::thread& thread : threads) thread.join();

  int differing = 0;
  for (std::size_t i = 0; i < jobs.size(); ++i) {
    ASSERT_EQ(alone[i].err, PF_Err_NONE) << "frame " << i;
    EXPECT_EQ(together[i].err, PF_Err_NONE) << "frame " << i;
    ASSERT_FALSE(alone[i].pixels.empty());
    differing += together[i].pixels != alone[i].pixels ? 1 : 0;
  }
  EXPECT_EQ(differing, 0) << "of " << jobs.size() << " frames rendered on " << kThreads
                          << " threads";
  host_->CheckNoStrayHandles();
}

VELM_INSTANTIATE_FOR_BOTH_VARIANTS(ConcurrentRenderTest);

}  // namespace
