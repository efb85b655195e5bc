// The headless host's render services, driven from inside real commands by the probe plug-in:
// parameters over time, the layer at any time, cancellation and progress, fill, copy, pixel
// formats, the samplers, the smart-render callbacks, and what the host reports when they are
// misused.
#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "headless/area_sampler.h"
#include "headless/driver/host.h"
#include "headless/driver/smart_request.h"
#include "headless/world_convert.h"
#include "tests/fixtures/probe.h"
#include "tests/support/block_means_layer.h"
#include "tests/support/coded_layer.h"

namespace {

using headless::Depth;
using headless::OwnedWorld;
using headless::WorldShape;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

using Body = std::function<PF_Err(PF_Cmd, PF_InData*, PF_OutData*, void*)>;

// Runs a test's lambda inside a real plug-in command, so that it calls the host's callbacks and
// suites as a plug-in would. Run wraps the lambda in a Probe and passes the probe's address in the
// command's output field; the probe plug-in calls back here, and the context is turned back into
// the lambda. The fixture brings one instance through setup first. Its TearDown insists on an
// empty report, so a test that provokes a report must collect it with TakeViolations.
PF_Err RunBody(void* context, PF_Cmd cmd, PF_InData* in_data, PF_OutData* out_data, void* extra) {
  return (*static_cast<Body*>(context))(cmd, in_data, out_data, extra);
}

// A layer that makes every frame anew, so that only the host keeps a checked-out one alive.
class FreshLayer : public headless::LayerSource {
 public:
  std::shared_ptr<const OwnedWorld> FrameAt(A_long time) override {
    auto frame = std::make_shared<OwnedWorld>(WorldShape{6, 4});
    // The frame is marked with its own time, so a test can tell which time was asked for: time 37
    // gives red 37. The channel has 8 bits, so times have to stay below 256 to be told apart.
    frame->At<PF_Pixel>(0, 0)->red = static_cast<A_u_char>(time);
    made.push_back(frame);
    return frame;
  }
  // Weak pointers, so that this record does not keep a frame alive. An expired entry means that
  // its last holder let go, and the size is the number of times FrameAt was called.
  std::vector<std::weak_ptr<const OwnedWorld>> made;
};

class RenderServicesTest : public ::testing::Test {
 protected:
  // The three setup commands go out in the order the host demands; any other order would be
  // reported and fail the test in TearDown.
  void SetUp() override {
    host_.Send(PF_Cmd_GLOBAL_SETUP);
    host_.Send(PF_Cmd_PARAMS_SETUP);
    instance_ = &host_.NewInstance();
    host_.Send(PF_Cmd_SEQUENCE_SETUP, instance_);
    // In units of 1/30 s: a step of 10 and a total of 100 make ten frames. The step matches the 10
    // that coded_ is built with, so time 20 is its frame 2.
    instance_->time_step = 10;
    instance_->total_time = 100;
    instance_->time_scale = 30;
    instance_->layer = coded_;
    PF_ParamDef slider{};
    slider.param_type = PF_Param_SLIDER;
    slider.u.sd.value = 5;
    // The input layer is parameter 0, so the slider becomes parameter 1, the index the tests check
    // out.
    host_.definitions().Add(-1, slider);
  }
  // Runs after every test and turns any report not taken by the test into a failure. Tests that
  // expect no report therefore need no check of their own.
  void TearDown() override {
    EXPECT_THAT(host_.Violations(), IsEmpty()) << "what the headless host reported";
  }

  // The probe and the body live on this stack frame, and the command carries only a disguised
  // pointer to them. That works because the body is called before host_.Run returns; the pointer
  // must not be used later.
  PF_Err Run(headless::Command& command, Body body) {
    velm_test::Probe probe{RunBody, &body};
    command.output = reinterpret_cast<PF_LayerDef*>(&probe);
    return host_.Run(command);
  }
  // For bodies that need only in_data: the command belongs to no render, and the bodies run
  // through it ignore the extra argument.
  PF_Err Run(Body body) {
    headless::Command command = host_.Prepare(PF_Cmd_COMPLETELY_GENERAL, instance_);
    return Run(command, std::move(body));
  }
  // Runs a smart render of request whose body is the probe's.
  PF_Err Render(headless::SmartRequest& request, Body body) {
    // The command is prepared but not yet sent, which leaves room for Run to put the probe in its
    // output field.
    headless::Command command = request.PrepareRender();
    return Run(command, std::move(body));
  }
  // Runs a pre-render of request that checks out the input at the current time under id 0.
  PF_Err PreRenderCheckingOutTheInput(headless::SmartRequest& request) {
    headless::Command pre = request.PreparePreRender();
    return Run(pre, [&](PF_Cmd, PF_InData* in, PF_OutData*, void* extra) {
      auto* smart = static_cast<PF_PreRenderExtra*>(extra);
      PF_CheckoutResult result{};
      // The first 0 is the parameter index of the input layer, the second the checkout id under
      // which the render later asks for the pixels.
      return smart->cb->checkout_layer(in->effect_ref, 0, 0, &smart->input->output_request,
                                       in->current_time, in->time_step, in->time_scale, &result);
    });
  }
  // The host's report, cleared so that the test ends clean.
  std::vector<std::string> TakeViolations() {
    // This is a copy, so clearing the reporter leaves the returned list intact. In tests that loop
    // over cases it also keeps the reports of one case out of the next.
    auto violations = host_.Violations();
    host_.reporter().Clear();
    return violations;
  }
  template <typename Suite>
  static const Suite& Acquire(PF_InData* in, const char* name, A_long version) {
    const void* suite = nullptr;
    // The caller owes a ReleaseSuite with the same name and version before its body returns. A
    // suite acquired more often than released is a violation of its own and would spoil the
    // expected list.
    EXPECT_EQ(in->pica_basicP->AcquireSuite(name, version, &suite), kSPNoError) << name;
    return *static_cast<const Suite*>(suite);
  }

  headless::Host host_{VELM_FIXTURE_PROBE};
  headless::Instance* instance_ = nullptr;
  std::shared_ptr<velm_test::CodedLayer> coded_ =
      std::make_shared<velm_test::CodedLayer>(7, 5, Depth::k8, 10);
};

TEST_F(RenderServicesTest, CheckoutParamGivesTheValueInEffectAtTheAskedTime) {
  // The slider holds 5 until time 20 and 9 from then on. Time 10 gives 5 and time 20 itself
  // already gives 9. The third time, 19.5, must not be rounded: taken as 20 it would give 9
  // instead of 5.
  instance_->values.Set(1, 9, 20);
  std::vector<A_long> values;
  EXPECT_EQ(Run([&](PF_Cmd, PF_InData* in, PF_OutData*, void*) {
              PF_ParamDef a{}, b{}, c{};
              EXPECT_EQ(in->inter.checkout_param(in->effect_ref, 1, 10, 10, 30, &a), 0);
              EXPECT_EQ(in->inter.checkout_param(in->effect_ref, 1, 20, 10, 30, &b), 0);
              // 39 in 1/60 s is 19.5 in the instance's 1/30 s: still before the change.
              EXPECT_EQ(in->inter.checkout_param(in->effect_ref, 1, 39, 20, 60, &c), 0);
              values = {a.u.sd.value, b.u.sd.value, c.u.sd.value};
              // Every checkout needs its check-in before the command ends, or TearDown finds a
              // report.
              for (PF_ParamDef* def : {&a, &b, &c}) in->inter.checkin_param(in->effect_ref, def);
              return PF_Err_NONE;
            }),
            PF_Err_NONE);
  EXPECT_THAT(values, ElementsAre(5, 9, 5));
}

TEST_F(RenderServicesTest, ALayerCheckoutHoldsItsFrameUntilCheckedIn) {
  auto fresh = std::make_shared<FreshLayer>();
  instance_->layer = fresh;
  EXPECT_EQ(Run([&](PF_Cmd, PF_InData* in, PF_OutData*, void*) {
              PF_ParamDef layer{};
              EXPECT_EQ(in->inter.checkout_param(in->effect_ref, 0, 37, 10, 30, &layer), 0);
              EXPECT_EQ(layer.param_type, PF_Param_LAYER);
              // The width of a FreshLayer frame; the fixture's own layer is 7 wide, so this also
              // shows that the replaced layer is the one asked.
              EXPECT_EQ(layer.u.ld.width, 6);
              EXPECT_EQ(layer.u.ld.data->red, 37) << "the frame at the asked time";
              // FrameAt has dropped its own pointer by now, so the frame is alive only because the
              // host holds it. Without that hold, layer.u.ld would point at freed pixels.
              EXPECT_FALSE(fresh->made.at(0).expired());
              in->inter.checkin_param(in->effect_ref, &layer);
              EXPECT_TRUE(fresh->made.at(0).expired()) << "released at check-in";
              return PF_Err_NONE;
            }),
            PF_Err_NONE);
}

TEST_F(RenderServicesTest, CheckinsThatMatchNoCheckoutAreReported) {
  EXPECT_EQ(Run([&](PF_Cmd, PF_InData* in, PF_OutData*, void*) {
              PF_ParamDef never{}, once{};
              // A definition that was zeroed but never passed to a checkout. The second refusal
              // below is the other way to get there: a definition checked in twice.
              EXPECT_EQ(in->inter.checkin_param(in->effect_ref, &never), PF_Err_BAD_CALLBACK_PARAM);
              EXPECT_EQ(in->inter.checkout_param(in->effect_ref, 1, 0, 10, 30, &once), 0);
              EXPECT_EQ(in->inter.checkin_param(in->effect_ref, &once), 0);
              EXPECT_EQ(in->inter.checkin_param(in->effect_ref, &once), PF_Err_BAD_CALLBACK_PARAM);
              return PF_Err_NONE;
            }),
            PF_Err_NONE);
  // One report for each refused check-in; the valid check-in of once between them adds none.
  EXPECT_THAT(TakeViolations(), ElementsAre(HasSubstr("holds no checked-out parameter"),
                                            HasSubstr("holds no checked-out parameter")));
}

TEST_F(RenderServicesTest, TheCheckinOfARefusedCheckoutIsAccepted) {
  // Makes the first checkout_param call fail with 1234, a value chosen to be recognised when it
  // comes back.
  host_.faults().Add({"checkout_param", 1, false, 1234});
  EXPECT_EQ(Run([&](PF_Cmd, PF_InData* in, PF_OutData*, void*) {
              PF_ParamDef def{};
              EXPECT_EQ(in->inter.checkout_param(in->effect_ref, 0, 0, 10, 30, &def), 1234);
              // This definition has been through a checkout, though a failed one, so checking it
              // in is neither refused nor reported. A plug-in may thus check in without looking at
              // the checkout's result. TearDown confirms the silence.
              EXPECT_EQ(in->inter.checkin_param(in->effect_ref, &def), PF_Err_NONE);
              return PF_Err_NONE;
            }),
            PF_Err_NONE);
}

TEST_F(RenderServicesTest, AParameterLeftCheckedOutIsReported) {
  Run([&](PF_Cmd, PF_InData* in, PF_OutData*, void*) {
    PF_ParamDef kept{};
    // The body ends with the checkout still open. That is judged once the command is over, so the
    // report is read after Run.
    return in->inter.checkout_param(in->effect_ref, 0, 0, 10, 30, &kept);
  });
  EXPECT_THAT(TakeViolations(), ElementsAre(HasSubstr("was not checked in")));
}

TEST_F(RenderServicesTest, AbortFailsAtTheKthPollAndProgressReachesTheObserver) {
  // A fault on the third poll alone, with a value that no other poll returns.
  host_.faults().Add({"abort", 3, false, 0x42});
  std::vector<std::pair<A_long, A_long>> seen;
  host_.progress_observer = [&seen](A_long current, A_long total) {
    seen.emplace_back(current, total);
  };
  std::vector<PF_Err> polls;
  Run([&](PF_Cmd, PF_InData* in, PF_OutData*, void*) {
    // Polling goes on after the failure to show that the fault is not sticky: the results are 0,
    // 0, 0x42, 0.
    for (int i = 0; i < 4; ++i) polls.push_back(in->inter.abort(in->effect_ref));
    in->inter.progress(in->effect_ref, 1, 5);
    in->inter.progress(in->effect_ref, 2, 5);
    return PF_Err_NONE;
  });
  EXPECT_THAT(polls, ElementsAre(0, 0, 0x42, 0));
  EXPECT_THAT(seen, ElementsAre(std::pair<A_long, A_long>{1, 5}, std::pair<A_long, A_long>{2, 5}));
}

TEST_F(RenderServicesTest, AForeignEffectRefIsReported) {
  // Null differs from the effect_ref this command was given. The error that abort returns is
  // passed on and ignored; the test looks at the report.
  Run([&](PF_Cmd, PF_InData* in, PF_OutData*, void*) { return in->inter.abort(nullptr); });
  EXPECT_THAT(TakeViolations(), ElementsAre(HasSubstr("not the one of this command")));
}

struct FillCase {
  WorldShape shape;
  std::vector<double> colour;  // alpha, red, green, blue in the world's depth
};

TEST_F(RenderServicesTest, FillConvertsTheColourAndKeepsToItsRectangle) {
  // The same 8-bit colour in each depth. Full scale is 32768 in 16 bits, so 128 becomes 128 *
  // 32768 / 255 = 16448.25, stored as 16448, and 51 becomes 6553.6, stored as 6554. In float they
  // are 128/255 and 51/255 = 0.2. The shapes vary the row padding too, which a fill must leave
  // alone.
  const FillCase cases[] = {
      {{7, 5, Depth::k8}, {255, 128, 0, 51}},
      {{7, 5, Depth::k8, 5, true}, {255, 128, 0, 51}},
      {{7, 5, Depth::k16, 6}, {32768, 16448, 0, 6554}},
      {{7, 5, Depth::k16, 0, true}, {32768, 16448, 0, 6554}},
      {{7, 5, Depth::kFloat, 4}, {1.0, 128 / 255.0, 0, 0.2}},
  };
  for (const FillCase& c : cases) {
    headless::SmartRequest request(host_, *instance_, c.shape.depth);
    request.output_shape = c.shape;
    // Every byte of the output starts as 0x11, so a stray write shows up both in pixels outside
    // the rectangle and in the padding.
    request.output_fill = 0x11;
    ASSERT_EQ(Render(request,
                     [&](PF_Cmd, PF_InData* in, PF_OutData*, void* extra) {
                       auto* smart = static_cast<PF_SmartRenderExtra*>(extra);
                       PF_EffectWorld* out = nullptr;
                       EXPECT_EQ(smart->cb->checkout_output(in->effect_ref, &out), 0);
                       const PF_Pixel colour{255, 128, 0, 51};
                       const PF_Rect rect = ToRect(PF_LRect{2, 1, 5, 9});  // clipped to rows 1 to 4
                       return in->utils->fill(in->effect_ref, &colour, &rect, out);
                     }),
              PF_Err_NONE);
    const OwnedWorld& out = *request.output();
    const std::size_t pixel = headless::BytesPerPixel(c.shape.depth);
    for (A_long y = 0; y < 5; ++y) {
      for (A_long x = 0; x < 7; ++x) {
        // Right and bottom are exclusive: columns 2 to 4 are filled. The bottom of 9 lies past the
        // last row, so no lower limit on y is needed here.
        const bool inside = x >= 2 && x < 5 && y >= 1;
        // At finds the start of the row, whatever the padding or row layout. The step to column x
        // is then made in bytes, since the pixel size is known only at run time.
        const unsigned char* p = out.At<unsigned char>(0, y) + x * pixel;
        std::vector<double> got(4);
        for (int k = 0; k < 4; ++k) {
          switch (c.shape.depth) {
            case Depth::k8: got[k] = p[k]; break;
            case Depth::k16: got[k] = reinterpret_cast<const A_u_short*>(p)[k]; break;
            case Depth::kFloat: got[k] = reinterpret_cast<const float*>(p)[k]; break;
          }
        }
        if (inside) {
          for (int k = 0; k < 4; ++k) {
            // For the integer depths this tolerance means equality; it is there for float, where
            // 0.2 is not exact in single precision.
            EXPECT_NEAR(got[k], c.colour[k], 1e-6) << "channel " << k << " at " << x << ", " << y;
          }
        } else {
          EXPECT_TRUE(std::all_of(p, p + pixel, [](unsigned char b) { return b == 0x11; }))
              << "outside the rectangle at " << x << ", " << y;
        }
      }
      // The bytes after the seventh pixel: with 8-bit pixels and a padding of 5 these are bytes 28
      // to 32 of the row. Where the padding is 0 the range is empty and the check passes
      // trivially.
      const unsigned char* padding = out.At<unsigned char>(0, y) + 7 * pixel;
      EXPECT_TRUE(std::all_of(padding, padding + c.shape.row_padding,
                              [](unsigned char b) { return b == 0x11; }))
          << "row padding of row " << y;
    }
  }
}

TEST_F(RenderServicesTest, CopyMovesPixelsOneForOneInTheWorldsDepth) {
  for (Depth depth : {Depth::k8, Depth::k16, Depth::kFloat}) {
    headless::SmartRequest request(host_, *instance_, depth);
    request.output_shape = WorldShape{7, 5, depth, 3, true};
    request.output_fill = 0;
    ASSERT_EQ(
        Render(request,
               [&](PF_Cmd, PF_InData* in, PF_OutData*, void* extra) {
                 auto* smart = static_cast<PF_SmartRenderExtra*>(extra);
                 PF_EffectWorld* out = nullptr;
                 smart->cb->checkout_output(in->effect_ref, &out);
                 PF_ParamDef layer{};
                 in->inter.checkout_param(in->effect_ref, 0, 20, 10, 30, &layer);
                 // Both rectangles are 3 wide and 2 high, so nothing is scaled. The target lies 2
                 // to the right of the source and 1 below it.
                 PF_Rect from = ToRect(PF_LRect{1, 1, 4, 3}), to = ToRect(PF_LRect{3, 2, 6, 4});
                 const PF_Err err = in->utils->copy(in->effect_ref, &layer.u.ld, out, &from, &to);
                 // Checked in before the copy's error is returned, so that a failing copy does not
                 // also leave a parameter checked out.
                 in->inter.checkin_param(in->effect_ref, &layer);
                 return err;
               }),
        PF_Err_NONE);
    // Frame 2 of the layer, in the render's depth.
    auto frame = headless::InDepth(coded_->FrameAt(20), depth);
    const std::size_t pixel = headless::BytesPerPixel(depth);
    for (A_long y = 0; y < 5; ++y) {
      for (A_long x = 0; x < 7; ++x) {
        const bool inside = x >= 3 && x < 6 && y >= 2 && y < 4;
        const unsigned char* got = request.output()->At<unsigned char>(0, y) + x * pixel;
        std::vector<unsigned char> want(pixel, 0);
        if (inside) {
          // Undoes the shift between the rectangles: output pixel (3, 2) must equal layer pixel
          // (1, 1). The coded layer is 8-bit, so the expected frame was converted to the render's
          // depth first, and the comparison is byte for byte.
          const unsigned char* src = frame->At<unsigned char>(0, y - 1) + (x - 2) * pixel;
          want.assign(src, src + pixel);
        }
        EXPECT_EQ(std::vector<unsigned char>(got, got + pixel), want) << x << ", " << y;
      }
    }
  }
}

TEST_F(RenderServicesTest, TheInputAndTheLayerAreForReading) {
  headless::SmartRequest request(host_, *instance_, Depth::k8);
  ASSERT_EQ(request.PreRender(), PF_Err_NONE);  // the probe asks for nothing
  Render(request, [&](PF_Cmd, PF_InData* in, PF_OutData*, void*) {
    PF_ParamDef layer{};
    in->inter.checkout_param(in->effect_ref, 0, 0, 10, 30, &layer);
    const PF_Pixel white{255, 255, 255, 255};
    // A null rectangle stands for the whole world, so it cannot be the reason for the refusal; the
    // target is.
    EXPECT_EQ(in->utils->fill(in->effect_ref, &white, nullptr, &layer.u.ld),
              PF_Err_BAD_CALLBACK_PARAM);
    in->inter.checkin_param(in->effect_ref, &layer);
    return PF_Err_NONE;
  });
  EXPECT_THAT(TakeViolations(), ElementsAre(HasSubstr("which are for reading")));
}

TEST_F(RenderServicesTest, PixelFormatsAreKnownForTheWorldsTheCommandWasHanded) {
  for (Depth depth : {Depth::k8, Depth::k16, Depth::kFloat}) {
    headless::SmartRequest request(host_, *instance_, depth);
    PF_PixelFormat output_format = 0, local_format = 0;
    PF_Err local_err = 0;
    Render(request, [&](PF_Cmd, PF_InData* in, PF_OutData*, void* extra) {
      auto* smart = static_cast<PF_SmartRenderExtra*>(extra);
      const auto& worlds = Acquire<PF_WorldSuite2>(in, kPFWorldSuite, 2);
      PF_EffectWorld* out = nullptr;
      smart->cb->checkout_output(in->effect_ref, &out);
      worlds.PF_GetPixelFormat(out, &output_format);
      // It has the same size, flags and pixel pointer as the output; only its address differs. The
      // host must therefore recognise a world by address and not by content.
      PF_EffectWorld local = *out;  // a copy is no world the host handed out
      // Set beforehand so that the check after the render can tell whether the refused call wrote
      // to it.
      local_format = PF_PixelFormat_INVALID;
      local_err = worlds.PF_GetPixelFormat(&local, &local_format);
      in->pica_basicP->ReleaseSuite(kPFWorldSuite, 2);
      return PF_Err_NONE;
    });
    EXPECT_EQ(output_format, headless::FormatOf(depth));
    EXPECT_EQ(local_err, PF_Err_BAD_CALLBACK_PARAM);
    EXPECT_EQ(local_format, PF_PixelFormat_INVALID) << "left as it was";
    // One report per depth, from the copy alone: the query on the real output must pass in
    // silence.
    EXPECT_THAT(TakeViolations(), ElementsAre(HasSubstr("no world this command was handed")));
  }
}

// The samplers sample the checked-out layer in its own depth, and refuse and report a sample in
// another depth or after the check-in. The same holds on the render's quick path, which serves
// a frame's block means while nothing observes the host.
TEST_F(RenderServicesTest, TheSamplingSuitesSampleCheckedOutLayersInTheirOwnDepth) {
  struct Case {
    const char* label;
    bool block_means;  // frames with block means of 2 x 2, the host unobserved
    PF_Fixed x_radius, y_radius;
    std::vector<PF_Fixed> xs;
    PF_Fixed y;
    // In the quick-path case this is 0.5, the middle of a block, so the refusals are also tested
    // at a place where a block mean is at hand.
    PF_Fixed refused_at;  // where the samples in another depth and after the check-in are taken
  };
  // Positions and radii are 16.16 fixed point. The first case samples at x = 0, 1.5, 5.75 and -3,
  // the last of them off the layer. In the second, pixels 0 and 1 have their middle at 0.5, pixels
  // 2 and 3 at 2.5, and pixels 6 and 7 at 6.5, while 3.0 is the middle of no block.
  const Case cases[] = {
      {"every sample checked", false, 0x8000, 0x4000, {0, 0x18000, 0x5C000, -0x30000}, 0x24000, 0},
      {"the quick path: three blocks, then none",
       true,
       0x8000,
       0x8000,
       {0x8000, 0x28000, 0x68000, 0x30000},
       0x28000,
       0x8000},
  };
  for (const Case& c : cases) {
    // The block-means layer is 8 by 6, so that blocks of 2 by 2 cover it exactly; it is 16-bit
    // like the render. The casts give both branches the one type that the conditional needs.
    instance_->layer =
        c.block_means
            ? std::shared_ptr<headless::LayerSource>(std::make_shared<velm_test::BlockMeansLayer>(
                  std::make_shared<velm_test::CodedLayer>(8, 6, Depth::k16, 10), 2, false))
            : std::shared_ptr<headless::LayerSource>(coded_);
    // Switching the log off is what leaves the host unobserved and so opens the quick path.
    // Violations are still collected: both cases expect the same two.
    host_.set_log_enabled(!c.block_means);
    headless::SmartRequest request(host_, *instance_, Depth::k16);
    std::vector<PF_Err> errs;
    Render(request, [&](PF_Cmd, PF_InData* in, PF_OutData*, void*) {
      const auto& s16 = Acquire<PF_Sampling16Suite1>(in, kPFSampling16Suite, 1);
      const auto& s8 = Acquire<PF_Sampling8Suite1>(in, kPFSampling8Suite, 1);
      PF_ParamDef layer{};
      in->inter.checkout_param(in->effect_ref, 0, 30, 10, 30, &layer);
      PF_SampPB sampling{};
      sampling.x_radius = c.x_radius;
      sampling.y_radius = c.y_radius;
      // Points into the local definition, so the address stays readable after the check-in. The
      // late sample is thus refused because the host no longer knows the world.
      sampling.src = &layer.u.ld;
      for (PF_Fixed x : c.xs) {
        PF_Pixel16 got{}, want{};
        errs.push_back(s16.area_sample16(in->effect_ref, x, c.y, &sampling, &got));
        // The expected value comes from the plain sampler on the same world, so both the checked
        // and the quick path have to agree with it exactly.
        headless::AreaSample(layer.u.ld, x, c.y, c.x_radius, c.y_radius, &want);
        EXPECT_EQ((std::vector<int>{got.alpha, got.red, got.green, got.blue}),
                  (std::vector<int>{want.alpha, want.red, want.green, want.blue}))
            << c.label << ", x " << x;
      }
      PF_Pixel eight{};
      // The 8-bit suite on a 16-bit world: it must be refused, not converted.
      errs.push_back(s8.area_sample(in->effect_ref, c.refused_at, c.refused_at, &sampling, &eight));
      in->inter.checkin_param(in->effect_ref, &layer);
      PF_Pixel16 late{};
      errs.push_back(
          s16.area_sample16(in->effect_ref, c.refused_at, c.refused_at, &sampling, &late));
      in->pica_basicP->ReleaseSuite(kPFSampling16Suite, 1);
      in->pica_basicP->ReleaseSuite(kPFSampling8Suite, 1);
      return PF_Err_NONE;
    });
    host_.set_log_enabled(true);
    // Four samples succeed, then the two misuses fail. The pattern is fixed, so every case must
    // list exactly four x positions.
    EXPECT_THAT(errs, ElementsAre(0, 0, 0, 0, PF_Err_BAD_CALLBACK_PARAM, PF_Err_BAD_CALLBACK_PARAM))
        << c.label;
    EXPECT_THAT(TakeViolations(), ElementsAre(HasSubstr("a world of another depth"),
                                              HasSubstr("no world this command was handed")))
        << c.label;
  }
}

// The host owns a successful pre-render's data: it releases it through the pre-render's deleter
// once the render is done, and reports a render that releases it itself or data it could not
// release at all.
TEST_F(RenderServicesTest, TheHostReleasesPreRenderDataThroughItsDeleter) {
  struct Case {
    const char* label;
    bool set_deleter;
    bool render_disposes;
    const char* violation;  // null: none
  };
  const Case cases[] = {
      {"deleter set, render reads", true, false, nullptr},
      {"render disposes of it", true, true, "the render disposed of the pre-render handle"},
      {"no deleter", false, false, "without a delete_pre_render_data_func"},
  };
  for (const Case& c : cases) {
    headless::SmartRequest request(host_, *instance_, Depth::k8);
    headless::Command pre = request.PreparePreRender();
    PF_Handle made = nullptr;
    ASSERT_EQ(Run(pre,
                  [&](PF_Cmd, PF_InData* in, PF_OutData*, void* extra) {
                    const auto& handles = Acquire<PF_HandleSuite>(in, kPFHandleSuite, 2);
                    made = handles.host_new_handle(8);
                    auto* output = static_cast<PF_PreRenderExtra*>(extra)->output;
                    output->pre_render_data = made;
                    if (c.set_deleter) {
                      // The deleter is the handle suite's own dispose function, so a release
                      // through it shows in the host's handle table. The host calls it after this
                      // body has released the suite, so the function has to stay valid beyond
                      // that.
                      output->delete_pre_render_data_func =
                          reinterpret_cast<PF_DeletePreRenderDataFunc>(handles.host_dispose_handle);
                    }
                    in->pica_basicP->ReleaseSuite(kPFHandleSuite, 2);
                    return PF_Err_NONE;
                  }),
              PF_Err_NONE)
        << c.label;
    // Checked between the two commands: after the pre-render has succeeded and before the render
    // that reads the data.
    EXPECT_TRUE(host_.HoldsPreRenderData(made)) << c.label << ": held for the render";
    PF_Handle handed = nullptr;
    Render(request, [&](PF_Cmd, PF_InData* in, PF_OutData*, void* extra) {
      handed =
          static_cast<PF_Handle>(static_cast<PF_SmartRenderExtra*>(extra)->input->pre_render_data);
      if (c.render_disposes) {
        const auto& handles = Acquire<PF_HandleSuite>(in, kPFHandleSuite, 2);
        // Disposes of data that the host still means to release. The list below allows one report
        // only, so the host must notice and not dispose of the handle a second time.
        handles.host_dispose_handle(handed);
        in->pica_basicP->ReleaseSuite(kPFHandleSuite, 2);
      }
      return PF_Err_NONE;
    });
    EXPECT_EQ(handed, made) << c.label << ": the render gets the pre-render's data";
    EXPECT_FALSE(host_.HoldsPreRenderData(made)) << c.label;
    // This holds in all three cases. Without a deleter the host reports the data and still does
    // not leave the handle live.
    EXPECT_FALSE(host_.handles().IsLive(made)) << c.label << ": released once the render is done";
    if (c.violation == nullptr) {
      EXPECT_THAT(TakeViolations(), IsEmpty()) << c.label;
    } else {
      EXPECT_THAT(TakeViolations(), ElementsAre(HasSubstr(c.violation))) << c.label;
    }
  }
}

TEST_F(RenderServicesTest, AFailedPreRenderMustNotLeaveItsHandleBehind) {
  headless::SmartRequest request(host_, *instance_, Depth::k8);
  headless::Command pre = request.PreparePreRender();
  Run(pre, [&](PF_Cmd, PF_InData* in, PF_OutData*, void* extra) {
    const auto& handles = Acquire<PF_HandleSuite>(in, kPFHandleSuite, 2);
    static_cast<PF_PreRenderExtra*>(extra)->output->pre_render_data = handles.host_new_handle(8);
    in->pica_basicP->ReleaseSuite(kPFHandleSuite, 2);
    // Any nonzero result makes the pre-render fail. The handle already stored in the output then
    // has no render to read it.
    return 77;
  });
  // Looks for this one report and allows others beside it, unlike the exact lists elsewhere.
  // TakeViolations clears them all for TearDown.
  EXPECT_THAT(TakeViolations(), ::testing::Contains(HasSubstr("which no render will read")));
}

TEST_F(RenderServicesTest, TheRenderOffersTheInputCheckedOutUnderIdZeroOnly) {
  headless::SmartRequest request(host_, *instance_, Depth::k8);
  // Registers the input under id 0, the only id the render may ask for.
  PreRenderCheckingOutTheInput(request);
  ASSERT_EQ(request.layer_requests().size(), 1u);
  PF_EffectWorld* input = nullptr;
  PF_Err other = 0;
  Render(request, [&](PF_Cmd, PF_InData* in, PF_OutData*, void* extra) {
    auto* smart = static_cast<PF_SmartRenderExtra*>(extra);
    EXPECT_EQ(smart->cb->checkout_layer_pixels(in->effect_ref, 0, &input), 0);
    PF_EffectWorld* unknown = nullptr;
    // No pre-render checkout used id 3, so the call fails and the report names the id.
    other = smart->cb->checkout_layer_pixels(in->effect_ref, 3, &unknown);
    return PF_Err_NONE;
  });
  ASSERT_NE(input, nullptr);
  // The request is still alive after the render, so its input world can be read here; 7 is the
  // width of the fixture's layer.
  EXPECT_EQ(input->width, 7);
  EXPECT_EQ(other, PF_Err_BAD_CALLBACK_PARAM);
  EXPECT_THAT(TakeViolations(), ElementsAre(HasSubstr("checkout id 3")));
}

// The renderer plans one use of the frame at a request's time for the request itself: the
// request's making, its pre-render checkout and its input world share one ask of the layer.
TEST_F(RenderServicesTest, ARequestAsksItsLayerForTheCurrentFrameOnce) {
  auto fresh = std::make_shared<FreshLayer>();
  instance_->layer = fresh;
  // Set before the request is made, because making it already asks the layer for the frame at this
  // time.
  instance_->current_time = 30;
  headless::SmartRequest request(host_, *instance_, Depth::k8);
  PreRenderCheckingOutTheInput(request);
  PF_EffectWorld* input = nullptr;
  Render(request, [&](PF_Cmd, PF_InData* in, PF_OutData*, void* extra) {
    auto* smart = static_cast<PF_SmartRenderExtra*>(extra);
    return smart->cb->checkout_layer_pixels(in->effect_ref, 0, &input);
  });
  ASSERT_NE(input, nullptr);
  EXPECT_EQ(static_cast<const PF_Pixel*>(input->data)->red, 30) << "the frame at the time";
  // FrameAt adds an entry on every call, so a size of 1 proves that the three uses shared one
  // frame.
  EXPECT_EQ(fresh->made.size(), 1u);
  instance_->layer = coded_;
}

}  // namespace
