// Every check in the headless host's catalogue, each with the fixture plug-in or probe scenario
// that proves it still fires: a check nothing can set off is a check that can silently stop
// working. A new check without a proof here fails CheckCatalogue.EveryCheckHasAProof.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "headless/driver/host.h"
#include "headless/driver/smart_request.h"
#include "headless/report/check_catalogue.h"
#include "headless/services/services.h"
#include "tests/fixtures/probe.h"
#include "tests/support/coded_layer.h"

namespace {

using headless::CheckId;
using headless::Depth;
using headless::WorldShape;
using Raised = std::vector<CheckId>;
using Body = std::function<PF_Err(PF_Cmd, PF_InData*, PF_OutData*, void*)>;

// Lets a capturing lambda stand behind a plain function pointer: context is the address of a Body,
// cast back without a check, so it must point to a live Body. The body's own error becomes the
// command's result.
PF_Err RunBody(void* context, PF_Cmd cmd, PF_InData* in_data, PF_OutData* out_data, void* extra) {
  return (*static_cast<Body*>(context))(cmd, in_data, out_data, extra);
}

// The probe plug-in taken through setup, with one set-up instance, a slider and a layer.
class Bench {
 public:
  // The order matters: params setup before global setup is itself a reported violation (see the
  // kCommandOrder proof), and the instance must exist before sequence setup can be sent for it.
  Bench() {
    host.Send(PF_Cmd_GLOBAL_SETUP);
    host.Send(PF_Cmd_PARAMS_SETUP);
    instance = &host.NewInstance();
    host.Send(PF_Cmd_SEQUENCE_SETUP, instance);
    // Proofs that check out parameter 0 read this 7 by 5 layer. The kLayerWithoutSource proof sets
    // the pointer back to null to provoke its check.
    instance->layer = std::make_shared<velm_test::CodedLayer>(7, 5, Depth::k8, 1);
    // The proofs below address this slider as parameter 1, beside the input layer at index 0. That
    // makes two parameters, so index 9 is out of range and index 1 is a parameter that is not a
    // layer.
    PF_ParamDef slider{};
    slider.param_type = PF_Param_SLIDER;
    host.definitions().Add(-1, slider);
  }
  // Runs command with body as the probe's, through request when it belongs to one.
  PF_Err Run(headless::Command& command, Body body, headless::SmartRequest* request = nullptr) {
    // The probe points at the by-value body, and both live only until this call returns. The
    // command must therefore finish in here, and its output pointer means nothing afterwards.
    velm_test::Probe probe{RunBody, &body};
    // The command's output-layer argument carries the probe's address under a cast. The body is
    // not handed that argument; a render body gets its real output through checkout_output.
    command.output = reinterpret_cast<PF_LayerDef*>(&probe);
    return request != nullptr ? request->Run(command) : host.Run(command);
  }
  // Always prepares the command for the bench's instance. A proof that needs a command without one
  // prepares it on the host and calls the other overload.
  PF_Err Run(PF_Cmd cmd, Body body) {
    headless::Command command = host.Prepare(cmd, instance);
    return Run(command, std::move(body));
  }
  // Returns a copy, so the list outlives the bench. Callers take it while the host still exists,
  // so nothing raised during the host's destruction can be in it.
  Raised raised() { return host.reporter().Raised(); }

  // Constructed before the constructor body runs, which sends its commands through it.
  headless::Host host{VELM_FIXTURE_PROBE};
  headless::Instance* instance = nullptr;
};

// Every call acquires the suite once more, so each one needs its own ReleaseSuite(kPFHandleSuite,
// 2) in the same command. A missing release would raise kSuiteKept on top of what the proof is
// after.
const PF_HandleSuite& Handles(PF_InData* in) {
  const void* suite = nullptr;
  in->pica_basicP->AcquireSuite(kPFHandleSuite, 2, &suite);
  return *static_cast<const PF_HandleSuite*>(suite);
}

// Suite must be the struct that belongs to name and version, because the cast from void pointer
// cannot check it. As with Handles, the caller owes one release with the same name and version.
template <typename Suite>
const Suite& Acquire(PF_InData* in, const char* name, A_long version) {
  const void* suite = nullptr;
  in->pica_basicP->AcquireSuite(name, version, &suite);
  return *static_cast<const Suite*>(suite);
}

// What a probe body raises in one command of the bench.
Raised Probed(Body body, PF_Cmd cmd = PF_Cmd_COMPLETELY_GENERAL) {
  // A fresh host for each call keeps one proof's violations out of another's. The error the body
  // returns is dropped; only the raised checks count.
  Bench bench;
  bench.Run(cmd, std::move(body));
  return bench.raised();
}

// What a fixture plug-in raises at ABOUT, optionally after global and params setup.
Raised AboutOf(const char* fixture, bool set_up = false) {
  headless::Host host(fixture);
  // The kParamNotCheckedIn proof is the caller that asks for this; the others send ABOUT to a host
  // that has had no setup.
  if (set_up) {
    host.Send(PF_Cmd_GLOBAL_SETUP);
    host.Send(PF_Cmd_PARAMS_SETUP);
  }
  host.Send(PF_Cmd_ABOUT);
  return host.reporter().Raised();
}

// What a fixture plug-in raises in one pre-render and render.
Raised RenderOf(const char* fixture) {
  headless::Host host(fixture);
  host.Send(PF_Cmd_GLOBAL_SETUP);
  host.Send(PF_Cmd_PARAMS_SETUP);
  headless::Instance& instance = host.NewInstance();
  host.Send(PF_Cmd_SEQUENCE_SETUP, &instance);
  // No Probe is involved here: the request sends the commands itself, so the fixture's own
  // pre-render and render handlers run, on a 4 by 3 input in 8 bits.
  headless::SmartRequest request(host, instance, Depth::k8);
  request.input_shape = WorldShape{4, 3, Depth::k8};
  request.PreRender();
  request.Render();
  return host.reporter().Raised();
}

// A pre-render whose body is pre, then a render whose body is render, of a request in depth.
Raised Rendered(Body pre, Body render, Depth depth = Depth::k8,
                std::function<void(headless::SmartRequest&)> shape = {}) {
  // Both commands go through the same request, which links the render to what its pre-render left
  // behind, such as checkouts and pre_render_data. The bodies' errors are not looked at, so a
  // render body would be sent even after a failing pre-render.
  Bench bench;
  headless::SmartRequest request(bench.host, *bench.instance, depth);
  // Must run before the pre-render is prepared, so that changed shapes are in place for both
  // commands.
  if (shape) shape(request);
  headless::Command pre_render = request.PreparePreRender();
  bench.Run(pre_render, std::move(pre), &request);
  // A null render body ends the scenario after the pre-render. Passing Nothing instead still sends
  // the render, with a body that does no work.
  if (render) {
    headless::Command smart_render = request.PrepareRender();
    bench.Run(smart_render, std::move(render), &request);
  }
  return bench.raised();
}

// A render whose pre-render asked for the input under checkout id 0.
Raised RenderedWithInput(Body render, Depth depth = Depth::k8,
                         std::function<void(headless::SmartRequest&)> shape = {}) {
  return Rendered(
      [](PF_Cmd, PF_InData* in, PF_OutData*, void* extra) {
        auto* smart = static_cast<PF_PreRenderExtra*>(extra);
        // Checks out parameter 0 for the whole requested output at time 0, step 1, scale 1.
        // Registering id 0 is what lets the render body fetch pixels under that id, and what
        // leaves an id such as 3 unknown.
        PF_CheckoutResult result{};
        return smart->cb->checkout_layer(in->effect_ref, 0, 0, &smart->input->output_request, 0, 1,
                                         1, &result);
      },
      std::move(render), depth, std::move(shape));
}

// A sequence resetup whose body leaves out_data->sequence_data as it likes.
Raised Resetup(std::vector<Body> bodies, PF_Cmd last = PF_Cmd_SEQUENCE_RESETUP) {
  // One bench serves every body, so sequence data left by one command is still there for the next;
  // the replaced and kept proofs depend on that.
  Bench bench;
  for (std::size_t i = 0; i < bodies.size(); ++i) {
    // Only the final body runs under last. With two bodies and PF_Cmd_SEQUENCE_SETDOWN, i = 0 is
    // sent as a resetup and i = 1 as the setdown.
    bench.Run(i + 1 == bodies.size() ? last : PF_Cmd_SEQUENCE_RESETUP, bodies[i]);
  }
  return bench.raised();
}

// A body that makes a new handle for out_data->sequence_data and then does then with it.
Body SequenceData(void (*then)(const PF_HandleSuite&, PF_Handle) = nullptr) {
  // then is a plain function pointer, so it can capture nothing; it works only with the suite and
  // the handle it is given. Null means the fresh handle is left as it is.
  return [then](PF_Cmd, PF_InData* in, PF_OutData* out, void*) {
    const PF_HandleSuite& handles = Handles(in);
    // Stored before then runs, so a then that disposes of the handle leaves its dead address in
    // sequence_data.
    out->sequence_data = handles.host_new_handle(4);
    if (then != nullptr) then(handles, out->sequence_data);
    in->pica_basicP->ReleaseSuite(kPFHandleSuite, 2);
    return PF_Err_NONE;
  };
}

// A body that hands use the handle suite.
Body WithHandles(void (*use)(const PF_HandleSuite&)) {
  // use must dispose of whatever handles it makes, since nothing here keeps them; the suite itself
  // is released for it.
  return [use](PF_Cmd, PF_InData* in, PF_OutData*, void*) {
    use(Handles(in));
    in->pica_basicP->ReleaseSuite(kPFHandleSuite, 2);
    return PF_Err_NONE;
  };
}

// A body that hands use a 16-byte state block and the parameter utils suite.
Body WithStateBlock(void (*use)(PF_InData*, const PF_ParamUtilsSuite&, PF_State*)) {
  return [use](PF_Cmd, PF_InData* in, PF_OutData*, void*) {
    const PF_HandleSuite& handles = Handles(in);
    // The block comes from the host's handle suite, so its size is known to the host; it is
    // exactly one PF_State.
    PF_Handle state = handles.host_new_handle(sizeof(PF_State));
    use(in, Acquire<PF_ParamUtilsSuite>(in, kPFParamUtilsSuite, 2), static_cast<PF_State*>(*state));
    // Disposed of before the handle suite is released, because the call goes through that suite.
    // Both acquisitions above are then matched, leaving only what use did to be reported.
    handles.host_dispose_handle(state);
    in->pica_basicP->ReleaseSuite(kPFParamUtilsSuite, 2);
    in->pica_basicP->ReleaseSuite(kPFHandleSuite, 2);
    return PF_Err_NONE;
  };
}

// A real, callable body, unlike nullptr: the command is sent and succeeds, leaving out_data and
// extra untouched.
PF_Err Nothing(PF_Cmd, PF_InData*, PF_OutData*, void*) { return PF_Err_NONE; }

// A pre-render that leaves a new handle in pre_render_data, disposed of first or not, with
// the deleter or not, and returns result.
Body PreRenderData(bool dispose, bool deleter, PF_Err result) {
  // The three arguments select the violation: (true, true, none) leaves a dead handle, (false,
  // true, 77) a live one after a failure, and (false, false, none) a live one with no deleter.
  // With (false, true, none) the pre-render is in order, and the render body does the damage.
  return [=](PF_Cmd, PF_InData* in, PF_OutData*, void* extra) {
    const PF_HandleSuite& handles = Handles(in);
    PF_Handle made = handles.host_new_handle(8);
    // The address in made is kept after disposal and still stored below, which is how the output
    // comes to hold a handle that is no longer live.
    if (dispose) handles.host_dispose_handle(made);
    auto* output = static_cast<PF_PreRenderExtra*>(extra)->output;
    output->pre_render_data = made;
    if (deleter) {
      // The suite's own dispose function serves as the deleter. Its address is copied out of the
      // suite here, so the release below does not take it away from the output.
      output->delete_pre_render_data_func =
          reinterpret_cast<PF_DeletePreRenderDataFunc>(handles.host_dispose_handle);
    }
    in->pica_basicP->ReleaseSuite(kPFHandleSuite, 2);
    return result;
  };
}

// The id stays in use after the utility suite is released. Calls such as
// AEGP_GetNewEffectForEffect need a registered one; the kUnknownPluginId proof passes 0 instead.
AEGP_PluginID Register(PF_InData* in) {
  AEGP_PluginID id = 0;
  Acquire<AEGP_UtilitySuite7>(in, kAEGPUtilitySuite, 7).AEGP_RegisterWithAEGP(nullptr, "t", &id);
  in->pica_basicP->ReleaseSuite(kAEGPUtilitySuite, 7);
  return id;
}

// Checks a layer out in a render, calls use with it and the output, and checks it in.
Body WithLayerAndOutput(std::function<void(PF_InData*, PF_EffectWorld*, PF_EffectWorld*)> use) {
  // The layer comes from checkout_param rather than checkout_layer_pixels, so the pre-render need
  // not have checked anything out and can be Nothing.
  return [use](PF_Cmd, PF_InData* in, PF_OutData*, void* extra) {
    PF_EffectWorld* out = nullptr;
    static_cast<PF_SmartRenderExtra*>(extra)->cb->checkout_output(in->effect_ref, &out);
    PF_ParamDef layer{};
    in->inter.checkout_param(in->effect_ref, 0, 0, 1, 1, &layer);
    // The layer's world lives inside the local definition, so use must not keep the pointer beyond
    // this call.
    use(in, &layer.u.ld, out);
    in->inter.checkin_param(in->effect_ref, &layer);
    // Errors from the calls made in use do not reach this result; a refused call shows only
    // through the check it raises.
    return PF_Err_NONE;
  };
}

// Each fire builds its own host, so proofs can run alone and in any order. An id may appear only
// once in the table, which EveryCheckHasAProof verifies.
struct Proof {
  CheckId id;
  const char* by;  // the fixture plug-in or scenario that fires it
  std::function<Raised()> fire;
};

// GoogleTest finds this by argument-dependent lookup and uses it to name the parameter in its
// output.
void PrintTo(const Proof& proof, std::ostream* os) {
  *os << headless::CheckOf(proof.id).name << " by " << proof.by;
}

// Built on first use and shared by the completeness test and the parameterized one, so both see
// the same list. Building it only stores the functions; a scenario runs when its fire is called.
const std::vector<Proof>& Proofs() {
  static const std::vector<Proof> proofs = {
      {CheckId::kCommandWithoutInstance, "a sequence setup sent without an instance",
       [] {
         // Uses a bare host, because a Bench would already have made an instance and sent its
         // sequence setup.
         headless::Host host(VELM_FIXTURE_PROBE);
         host.Send(PF_Cmd_SEQUENCE_SETUP);
         return host.reporter().Raised();
       }},
      {CheckId::kCommandOrder, "params setup sent before global setup",
       [] {
         headless::Host host(VELM_FIXTURE_PROBE);
         host.Send(PF_Cmd_PARAMS_SETUP);
         return host.reporter().Raised();
       }},
      {CheckId::kExceptionEscaped, "fixture throws", [] { return AboutOf(VELM_FIXTURE_THROWS); }},
      {CheckId::kDataHandleNotLive, "a resetup that leaves a disposed handle as sequence data",
       [] {
         return Resetup({SequenceData([](const PF_HandleSuite& handles, PF_Handle made) {
           handles.host_dispose_handle(made);
         })});
       }},
      {CheckId::kDataHandleReplaced, "two resetups, each making new sequence data",
       [] {
         // The second body overwrites sequence_data while the handle from the first resetup is
         // still live and was never disposed of.
         return Resetup({SequenceData(), SequenceData()});
       }},
      {CheckId::kSequenceDataKept, "a sequence setdown that keeps the sequence data",
       [] {
         // Nothing, sent as the setdown, neither disposes of nor clears the handle that the first
         // body left.
         return Resetup({SequenceData(), Nothing}, PF_Cmd_SEQUENCE_SETDOWN);
       }},
      {CheckId::kPreRenderDataNotLive, "a pre-render that leaves a disposed handle",
       [] { return Rendered(PreRenderData(true, true, PF_Err_NONE), nullptr); }},
      {CheckId::kPreRenderDataAfterFailure, "a failing pre-render that leaves its handle",
       [] { return Rendered(PreRenderData(false, true, 77), nullptr); }},
      {CheckId::kPreRenderDataWithoutDeleter, "a pre-render that sets no deleter",
       [] { return Rendered(PreRenderData(false, false, PF_Err_NONE), Nothing); }},
      {CheckId::kPreRenderDataReleased, "a render that disposes of the pre-render data",
       [] {
         return Rendered(PreRenderData(false, true, PF_Err_NONE), [](PF_Cmd, PF_InData* in,
                                                                     PF_OutData*, void* extra) {
           auto* input = static_cast<PF_SmartRenderExtra*>(extra)->input;
           // The pre-render set a deleter for this handle, so disposing of it in the render takes
           // away data that was still to be released through that deleter.
           Handles(in).host_dispose_handle(static_cast<PF_Handle>(input->pre_render_data));
           in->pica_basicP->ReleaseSuite(kPFHandleSuite, 2);
           return PF_Err_NONE;
         });
       }},
      {CheckId::kStrayHandle, "fixture leaks_handle, then the host's look for stray handles",
       [] {
         headless::Host host(VELM_FIXTURE_LEAKS_HANDLE);
         host.Send(PF_Cmd_ABOUT);
         // This explicit call is the step under proof; the same fixture proves kHandleLeaked
         // further down with ABOUT alone.
         host.CheckNoStrayHandles();
         return host.reporter().Raised();
       }},
      {CheckId::kSuiteKept, "fixture keeps_suite",
       [] { return AboutOf(VELM_FIXTURE_KEEPS_SUITE); }},
      {CheckId::kParamNotCheckedIn, "fixture forgets_checkin",
       [] { return AboutOf(VELM_FIXTURE_FORGETS_CHECKIN, true); }},
      {CheckId::kReferenceKept, "an effect reference obtained and kept",
       [] {
         return Probed([](PF_Cmd, PF_InData* in, PF_OutData*, void*) {
           // The suites are released properly, here and in Register, so the effect reference is
           // the one thing this body keeps.
           const AEGP_PluginID id = Register(in);
           AEGP_EffectRefH effect = nullptr;
           Acquire<AEGP_PFInterfaceSuite1>(in, kAEGPPFInterfaceSuite, 1)
               .AEGP_GetNewEffectForEffect(id, in->effect_ref, &effect);
           in->pica_basicP->ReleaseSuite(kAEGPPFInterfaceSuite, 1);
           return PF_Err_NONE;
         });
       }},
      {CheckId::kHandleLeaked, "fixture leaks_handle",
       [] { return AboutOf(VELM_FIXTURE_LEAKS_HANDLE); }},
      {CheckId::kHandleLeftLocked, "a resetup that leaves its new sequence data locked",
       [] {
         return Resetup({SequenceData([](const PF_HandleSuite& handles, PF_Handle made) {
           handles.host_lock_handle(made);
         })});
       }},
      {CheckId::kUnknownHandle, "a lock of an address that is no handle",
       [] {
         return Probed(WithHandles([](const PF_HandleSuite& handles) {
           // A handle is a pointer to a block pointer, so the address of a local pointer has the
           // right form without ever having come from host_new_handle.
           void* not_a_block = nullptr;
           handles.host_lock_handle(reinterpret_cast<PF_Handle>(&not_a_block));
         }));
       }},
      {CheckId::kDisposedHandle, "fixture disposes_twice",
       [] { return AboutOf(VELM_FIXTURE_DISPOSES_TWICE); }},
      {CheckId::kUnlockOfUnlocked, "an unlock of a handle never locked",
       [] {
         return Probed(WithHandles([](const PF_HandleSuite& handles) {
           PF_Handle handle = handles.host_new_handle(4);
           handles.host_unlock_handle(handle);
           // Disposing of the handle keeps the scenario to its one fault, the unlock without a
           // lock.
           handles.host_dispose_handle(handle);
         }));
       }},
      {CheckId::kBlockOverrun, "fixture writes_past_block",
       [] { return AboutOf(VELM_FIXTURE_WRITES_PAST_BLOCK); }},
      {CheckId::kSuiteNotHeld, "a release of a suite never acquired",
       [] {
         return Probed([](PF_Cmd, PF_InData* in, PF_OutData*, void*) {
           in->pica_basicP->ReleaseSuite(kPFWorldSuite, 2);
           return PF_Err_NONE;
         });
       }},
      {CheckId::kUnprovidedSlot, "fixture calls_wrong_slot",
       [] { return AboutOf(VELM_FIXTURE_CALLS_WRONG_SLOT); }},
      {CheckId::kForeignEffectRef, "abort given a null effect_ref",
       [] {
         return Probed(
             [](PF_Cmd, PF_InData* in, PF_OutData*, void*) { return in->inter.abort(nullptr); });
       }},
      {CheckId::kNoInstanceForService, "PF_GetCurrentState during ABOUT",
       [] {
         Bench bench;
         // Prepared without an instance on a host that is otherwise fully set up, so the service
         // finds no instance whose state it could give.
         headless::Command about = bench.host.Prepare(PF_Cmd_ABOUT);
         bench.Run(about, WithStateBlock(
                              [](PF_InData* in, const PF_ParamUtilsSuite& utils, PF_State* state) {
                                utils.PF_GetCurrentState(in->effect_ref, state);
                              }));
         return bench.raised();
       }},
      {CheckId::kNullArgument, "checkout_param given no definition",
       [] {
         return Probed([](PF_Cmd, PF_InData* in, PF_OutData*, void*) {
           // Parameter 1 and its time values are valid, which leaves the null definition as the
           // only thing wrong.
           return in->inter.checkout_param(in->effect_ref, 1, 0, 1, 1, nullptr);
         });
       }},
      {CheckId::kParamIndexOutOfRange, "checkout_param of parameter 9 of 2",
       [] {
         return Probed([](PF_Cmd, PF_InData* in, PF_OutData*, void*) {
           PF_ParamDef def{};
           return in->inter.checkout_param(in->effect_ref, 9, 0, 1, 1, &def);
         });
       }},
      {CheckId::kNotALayer, "checkout_layer of the slider",
       [] {
         return Rendered(
             [](PF_Cmd, PF_InData* in, PF_OutData*, void* extra) {
               auto* smart = static_cast<PF_PreRenderExtra*>(extra);
               PF_CheckoutResult result{};
               return smart->cb->checkout_layer(in->effect_ref, 1, 0, &smart->input->output_request,
                                                0, 1, 1, &result);
             },
             nullptr);
       }},
      {CheckId::kZeroTimeScale, "checkout_param given time scale 0",
       [] {
         return Probed([](PF_Cmd, PF_InData* in, PF_OutData*, void*) {
           PF_ParamDef def{};
           // The arguments after the effect reference are index, time, time step and time scale,
           // so the 0 before the definition is the scale.
           return in->inter.checkout_param(in->effect_ref, 1, 0, 1, 0, &def);
         });
       }},
      {CheckId::kUnsupportedParamIndex, "PF_HasParamChanged asked about parameter 1 alone",
       [] {
         return Probed(
             WithStateBlock([](PF_InData* in, const PF_ParamUtilsSuite& utils, PF_State* state) {
               A_Boolean changed = false;
               utils.PF_HasParamChanged(in->effect_ref, state, 1, &changed);
             }));
       }},
      {CheckId::kShortState, "fixture compares_short_state",
       [] { return AboutOf(VELM_FIXTURE_COMPARES_SHORT_STATE); }},
      {CheckId::kReturnMsgOverrun, "fixture overruns_return_msg",
       [] { return AboutOf(VELM_FIXTURE_OVERRUNS_RETURN_MSG); }},
      {CheckId::kLayerWithoutSource, "a layer checkout for an instance without a layer source",
       [] {
         Bench bench;
         // Cleared after the bench's setup, so the checkout of parameter 0 below finds no source.
         bench.instance->layer = nullptr;
         bench.Run(PF_Cmd_COMPLETELY_GENERAL, [](PF_Cmd, PF_InData* in, PF_OutData*, void*) {
           PF_ParamDef layer{};
           return in->inter.checkout_param(in->effect_ref, 0, 0, 1, 1, &layer);
         });
         return bench.raised();
       }},
      {CheckId::kLayerFrameWritten, "a write just before a checked-out layer's first row",
       [] {
         return Probed([](PF_Cmd, PF_InData* in, PF_OutData*, void*) {
           PF_ParamDef layer{};
           in->inter.checkout_param(in->effect_ref, 0, 0, 1, 1, &layer);
           // The cast makes index -1 mean one byte back rather than one pixel back.
           reinterpret_cast<unsigned char*>(layer.u.ld.data)[-1] = 0;
           return in->inter.checkin_param(in->effect_ref, &layer);
         });
       }},
      {CheckId::kCheckinWithoutCheckout, "a check-in of a definition never checked out",
       [] {
         return Probed([](PF_Cmd, PF_InData* in, PF_OutData*, void*) {
           PF_ParamDef never{};
           return in->inter.checkin_param(in->effect_ref, &never);
         });
       }},
      {CheckId::kUnknownPluginId, "AEGP_GetNewEffectForEffect given plug-in id 0",
       [] {
         return Probed([](PF_Cmd, PF_InData* in, PF_OutData*, void*) {
           Acquire<AEGP_PFInterfaceSuite1>(in, kAEGPPFInterfaceSuite, 1)
               .AEGP_GetNewEffectForEffect(0, in->effect_ref, nullptr);
           in->pica_basicP->ReleaseSuite(kAEGPPFInterfaceSuite, 1);
           return PF_Err_NONE;
         });
       }},
      {CheckId::kUnknownReference, "AEGP_DisposeEffect given an address that is no reference",
       [] {
         return Probed([](PF_Cmd, PF_InData* in, PF_OutData*, void*) {
           int not_a_reference = 0;
           Acquire<AEGP_EffectSuite2>(in, kAEGPEffectSuite, 2)
               .AEGP_DisposeEffect(reinterpret_cast<AEGP_EffectRefH>(&not_a_reference));
           in->pica_basicP->ReleaseSuite(kAEGPEffectSuite, 2);
           return PF_Err_NONE;
         });
       }},
      {CheckId::kDisposedReference, "an effect reference disposed of twice",
       [] {
         return Probed([](PF_Cmd, PF_InData* in, PF_OutData*, void*) {
           const AEGP_PluginID id = Register(in);
           AEGP_EffectRefH effect = nullptr;
           Acquire<AEGP_PFInterfaceSuite1>(in, kAEGPPFInterfaceSuite, 1)
               .AEGP_GetNewEffectForEffect(id, in->effect_ref, &effect);
           const auto& effects = Acquire<AEGP_EffectSuite2>(in, kAEGPEffectSuite, 2);
           effects.AEGP_DisposeEffect(effect);
           // The variable still holds the address that the line above disposed of. The suite is
           // held across both calls, so the second one fails on the reference alone.
           effects.AEGP_DisposeEffect(effect);
           in->pica_basicP->ReleaseSuite(kAEGPEffectSuite, 2);
           in->pica_basicP->ReleaseSuite(kAEGPPFInterfaceSuite, 1);
           return PF_Err_NONE;
         });
       }},
      {CheckId::kUnknownWorld, "PF_GetPixelFormat of a world the command was not handed",
       [] {
         return Probed([](PF_Cmd, PF_InData* in, PF_OutData*, void*) {
           // A world on the body's own stack, which the host neither made nor handed out in this
           // command.
           PF_EffectWorld local{};
           PF_PixelFormat format = 0;
           Acquire<PF_WorldSuite2>(in, kPFWorldSuite, 2).PF_GetPixelFormat(&local, &format);
           in->pica_basicP->ReleaseSuite(kPFWorldSuite, 2);
           return PF_Err_NONE;
         });
       }},
      {CheckId::kReadOnlyWorld, "a fill of a checked-out layer",
       [] {
         return Rendered(
             Nothing, WithLayerAndOutput([](PF_InData* in, PF_EffectWorld* layer, PF_EffectWorld*) {
               in->utils->fill(in->effect_ref, nullptr, nullptr, layer);
             }));
       }},
      {CheckId::kCopyAcrossDepths, "a copy of a 16-bit layer into an 8-bit output",
       [] {
         return Rendered(
             Nothing,
             WithLayerAndOutput([](PF_InData* in, PF_EffectWorld* layer, PF_EffectWorld* out) {
               in->utils->copy(in->effect_ref, layer, out, nullptr, nullptr);
             }),
             Depth::k16, [](headless::SmartRequest& r) {
               // The request is 16-bit and only the output is forced to 8. Its size equals the
               // bench's 7 by 5 layer, so depth is the only difference between the two worlds.
               r.output_shape = WorldShape{7, 5, Depth::k8};
             });
       }},
      {CheckId::kCopyScales, "a copy between rectangles of two sizes",
       [] {
         return Rendered(Nothing, WithLayerAndOutput([](PF_InData* in, PF_EffectWorld* layer,
                                                        PF_EffectWorld* out) {
                           // 2 by 2 pixels into 4 by 4: both rectangles fit in the 7 by 5 layer,
                           // so the differing sizes are what is at issue.
                           PF_Rect from = ToRect(PF_LRect{0, 0, 2, 2});
                           PF_Rect to = ToRect(PF_LRect{0, 0, 4, 4});
                           in->utils->copy(in->effect_ref, layer, out, &from, &to);
                         }));
       }},
      {CheckId::kSamplerDepth, "a 16-bit layer sampled with the 8-bit suite",
       [] {
         return Rendered(
             Nothing, WithLayerAndOutput([](PF_InData* in, PF_EffectWorld* layer, PF_EffectWorld*) {
               PF_SampPB sampling{};
               sampling.src = layer;
               PF_Pixel pixel{};
               Acquire<PF_Sampling8Suite1>(in, kPFSampling8Suite, 1)
                   .area_sample(in->effect_ref, 0, 0, &sampling, &pixel);
               in->pica_basicP->ReleaseSuite(kPFSampling8Suite, 1);
             }),
             Depth::k16);
       }},
      {CheckId::kWorldWithoutPixels, "a sample of an output world 0 pixels wide",
       [] {
         return Rendered(
             Nothing, WithLayerAndOutput([](PF_InData* in, PF_EffectWorld*, PF_EffectWorld* out) {
               PF_SampPB sampling{};
               sampling.src = out;
               PF_Pixel pixel{};
               Acquire<PF_Sampling8Suite1>(in, kPFSampling8Suite, 1)
                   .area_sample(in->effect_ref, 0, 0, &sampling, &pixel);
               in->pica_basicP->ReleaseSuite(kPFSampling8Suite, 1);
             }),
             Depth::k8, [](headless::SmartRequest& r) {
               // Only the output shrinks to 0 by 0, and the body samples that world instead of the
               // layer, at the depth the 8-bit suite expects.
               r.output_shape = WorldShape{0, 0, Depth::k8};
             });
       }},
      {CheckId::kCallbackOutsideItsCommand, "checkout_output called outside a render",
       [] {
         return Probed([](PF_Cmd, PF_InData* in, PF_OutData*, void*) {
           PF_EffectWorld* out = nullptr;
           // The callback table is taken from the host library directly, because a general command
           // brings no PF_SmartRenderExtra to take it from.
           return headless::SmartRenderCallbacks().checkout_output(in->effect_ref, &out);
         });
       }},
      {CheckId::kUnknownCheckoutId, "checkout_layer_pixels of checkout id 3",
       [] {
         return RenderedWithInput([](PF_Cmd, PF_InData* in, PF_OutData*, void* extra) {
           PF_EffectWorld* pixels = nullptr;
           return static_cast<PF_SmartRenderExtra*>(extra)->cb->checkout_layer_pixels(
               in->effect_ref, 3, &pixels);
         });
       }},
      {CheckId::kInputOverrun, "a write just before the input's first row",
       [] {
         return RenderedWithInput([](PF_Cmd, PF_InData* in, PF_OutData*, void* extra) {
           PF_EffectWorld* input = nullptr;
           static_cast<PF_SmartRenderExtra*>(extra)->cb->checkout_layer_pixels(in->effect_ref, 0,
                                                                               &input);
           // The same one-byte step back as in the kLayerFrameWritten proof, but on pixels
           // obtained with checkout_layer_pixels, which a different check watches.
           reinterpret_cast<unsigned char*>(input->data)[-1] = 0;
           return PF_Err_NONE;
         });
       }},
      {CheckId::kInputChanged, "fixture writes_into_input",
       [] { return RenderOf(VELM_FIXTURE_WRITES_INTO_INPUT); }},
      {CheckId::kOutputOverrun, "fixture writes_past_output",
       [] { return RenderOf(VELM_FIXTURE_WRITES_PAST_OUTPUT); }},
  };
  return proofs;
}

TEST(CheckCatalogue, EveryCheckHasAProof) {
  for (const headless::Check& check : headless::CheckCatalogue()) {
    // Exactly one is required: 0 means a check without a proof, and 2 would also give two
    // parameterized tests the same name, since names are made from the check's name.
    int proofs = 0;
    for (const Proof& proof : Proofs()) proofs += proof.id == check.id ? 1 : 0;
    EXPECT_EQ(proofs, 1) << check.name << ": every check needs one scenario that fires it";
    EXPECT_STRNE(check.rule, "") << check.name;
  }
}

// Empty, since each proof sets up its own host; it exists to give the test its parameter.
class CheckProofTest : public ::testing::TestWithParam<Proof> {};

TEST_P(CheckProofTest, FiresItsCheck) {
  const Proof& proof = GetParam();
#if defined(_WIN32) && defined(__i386__)
  // On 32-bit Windows an exception cannot cross from the fixture's frames into the host's (see
  // fixture_plugins_test.cpp); the check is proven on the other builds.
  if (proof.id == CheckId::kExceptionEscaped) GTEST_SKIP() << "no unwinding across modules";
#endif
  // Contains, not equality, because a scenario may set off further checks besides its own.
  EXPECT_THAT(proof.fire(), ::testing::Contains(proof.id))
      << headless::CheckOf(proof.id).name << " by " << proof.by;
}

INSTANTIATE_TEST_SUITE_P(Catalogue, CheckProofTest, ::testing::ValuesIn(Proofs()),
                         [](const ::testing::TestParamInfo<Proof>& p) {
                           std::string name = headless::CheckOf(p.param.id).name;
                           // GoogleTest accepts only letters, digits and underscores in a
                           // parameter's name, so handle-leaked becomes handle_leaked.
                           for (char& c : name) c = c == '-' ? '_' : c;
                           return name;
                         });

// Suites are counted by name and version, one release for each acquisition in the command: a
// release beyond them is refused and reported, and the refusal leaves the count as it was for
// the acquisitions after it.
struct ReleaseCase {
  const char* label;
  // Any character other than 'A' counts as a release. The number of them must equal the size of
  // releases, or the comparison of answers fails.
  const char* script;           // in order: 'A' acquires the handle suite, 'R' releases it
  std::vector<SPErr> releases;  // what each release answers
};

void PrintTo(const ReleaseCase& c, std::ostream* os) { *os << c.label << " (" << c.script << ")"; }

class SuiteReleaseTest : public ::testing::TestWithParam<ReleaseCase> {};

TEST_P(SuiteReleaseTest, OnlyAReleaseBeyondTheAcquisitionsIsReported) {
  const ReleaseCase& c = GetParam();
  // Filled by the body through a reference capture, which is sound because Run does not return
  // before the body has finished.
  std::vector<SPErr> answers;
  Bench bench;
  bench.Run(PF_Cmd_COMPLETELY_GENERAL, [&](PF_Cmd, PF_InData* in, PF_OutData*, void*) {
    // For ARRAR the count goes 1, 0, refused at 0, 1, 0, giving no error, refused, no error. Had
    // the refusal taken the count below 0, the last release would be refused as well.
    for (const char* step = c.script; *step != '\0'; ++step) {
      if (*step == 'A') {
        // Called only for its acquisition; the suite it returns is not needed.
        Handles(in);
      } else {
        answers.push_back(in->pica_basicP->ReleaseSuite(kPFHandleSuite, 2));
      }
    }
    return PF_Err_NONE;
  });
  EXPECT_EQ(answers, c.releases);
  std::vector<std::string> reported;
  for (SPErr answer : c.releases) {
    // Only refused releases add an expected report, so the number of messages follows from the
    // case's own answers.
    if (answer == kSPNoError) continue;
    reported.push_back(
        "\"PF Handle Suite\" version 2 was released but not held; release only what you "
        "acquired [suite-not-held]");
  }
  // Exact equality, unlike in the proofs: the bench's setup must raise nothing, and each script
  // must release all it acquired, or a kept suite would add a report.
  EXPECT_EQ(bench.host.Violations(), reported);
}

// The answer expected for a release beyond the acquisitions: an effect error code returned through
// the suite call's SPErr.
constexpr SPErr kRefused = PF_Err_BAD_CALLBACK_PARAM;

INSTANTIATE_TEST_SUITE_P(
    Releases, SuiteReleaseTest,
    ::testing::Values(ReleaseCase{"second_after_one", "ARR", {kSPNoError, kRefused}},
                      ReleaseCase{"third_after_two", "AARRR", {kSPNoError, kSPNoError, kRefused}},
                      ReleaseCase{"acquired_again", "ARRAR", {kSPNoError, kRefused, kSPNoError}}),
    [](const ::testing::TestParamInfo<ReleaseCase>& p) { return std::string(p.param.label); });

// Each check's own strictness: one check switched off or to a warning leaves the others failing.
TEST(CheckLevels, ACheckSetApartKeepsItsOwnLevel) {
  // kFail is the level for every check not named by a Set. The two Set calls then move one check
  // each, which leaves kHandleLeaked at the default.
  headless::Reporter reporter(headless::CheckLevels(headless::Strictness::kFail)
                                  .Set(CheckId::kCommandOrder, headless::Strictness::kOff)
                                  .Set(CheckId::kStrayHandle, headless::Strictness::kWarn));
  reporter.Raise(CheckId::kCommandOrder, "dropped");
  reporter.Raise(CheckId::kStrayHandle, "printed");
  reporter.Raise(CheckId::kHandleLeaked, "kept");
  // A check at kOff or kWarn never enters this list; only the one still at kFail does.
  EXPECT_THAT(reporter.Raised(), ::testing::ElementsAre(CheckId::kHandleLeaked));
  // A violation reads as the raised message, a semicolon, the check's rule from the catalogue, and
  // its name in brackets, so rewording that rule changes this expectation.
  EXPECT_THAT(reporter.Violations(),
              ::testing::ElementsAre("kept; dispose of it or hand it to the host [handle-leaked]"));
}

}  // namespace
