// Fuzzes the commands an effect's instances receive, in any order: setup, resetup and setdown
// of any instance at any time (setdown first, resetup after setdown, a second setup), parameter
// changes and the passes that follow them, renders, and the commands about no instance. The
// host checks no command order here, but everything else: every command must succeed, and
// nothing may leak or be reported. Run with a file argument to replay a saved case.
#include <array>
#include <cstdint>
#include <memory>

#include "headless/driver/smart_request.h"
#include "params/param_ids.h"
#include "tests/fuzz/fuzz_host.h"
#include "tests/fuzz/fuzz_input.h"
#include "tests/support/coded_layer.h"

namespace {

using velm_fuzz::ByteReader;
using velm_fuzz::Check;

constexpr int kInstances = 3;
constexpr int kMaxCommands = 48;
constexpr char kText[] = "fuzzed";

enum Step : std::uint8_t {
  kSetup,
  kResetup,
  kSetdown,
  kUserChangedParam,
  kUpdateParamsUi,
  kChangeValue,
  kRender,
  kAbout,
  kCompletelyGeneral,
  kUnhandled,
  kStepCount
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  ByteReader in(data, size);
  const bool is32 = (in.Take<std::uint8_t>() & 1) != 0;
  headless::HostOptions options;
  options.strictness.Set(headless::CheckId::kCommandOrder,
                         headless::Strictness::kOff);  // the order is the point
  headless::Host host(velm_fuzz::PluginPath(is32), options);
  Check(host.Send(PF_Cmd_GLOBAL_SETUP) == PF_Err_NONE);
  Check(host.Send(PF_Cmd_PARAMS_SETUP) == PF_Err_NONE);

  const auto layer = std::make_shared<velm_test::CodedLayer>(6, 5, headless::Depth::k8, 2);
  std::array<headless::Instance*, kInstances> instances{};
  for (headless::Instance*& instance : instances) {
    instance = &host.NewInstance();
    instance->layer = layer;
    instance->width = 6;
    instance->height = 5;
    instance->time_step = 2;
    instance->total_time = 40;
  }

  for (int n = 0; n < kMaxCommands && !in.empty(); ++n) {
    const auto byte = in.Take<std::uint8_t>();
    headless::Instance& instance = *instances[(byte >> 4) % kInstances];
    PF_Err err = PF_Err_NONE;
    switch (static_cast<Step>((byte & 0xF) % kStepCount)) {
      case kSetup: err = host.Send(PF_Cmd_SEQUENCE_SETUP, &instance); break;
      case kResetup: err = host.Send(PF_Cmd_SEQUENCE_RESETUP, &instance); break;
      case kSetdown: err = host.Send(PF_Cmd_SEQUENCE_SETDOWN, &instance); break;
      case kUserChangedParam: err = host.Send(PF_Cmd_USER_CHANGED_PARAM, &instance); break;
      case kUpdateParamsUi: err = host.Send(PF_Cmd_UPDATE_PARAMS_UI, &instance); break;
      case kChangeValue: {
        const PF_ParamIndex index = velm::PARAM_SPLIT + in.Take<std::uint8_t>() % 5;
        instance.values.Set(index, in.Take<std::int8_t>());
        instance.current_time = in.Take<std::int8_t>();
        break;
      }
      case kRender: {
        headless::SmartRequest request(host, instance, headless::Depth::k8);
        err = request.PreRender();
        if (err == PF_Err_NONE) err = request.Render();
        break;
      }
      case kAbout: err = host.Send(PF_Cmd_ABOUT); break;
      case kCompletelyGeneral: {
        headless::Command command = host.Prepare(PF_Cmd_COMPLETELY_GENERAL);
        command.extra = const_cast<char*>(kText);
        err = host.Run(command);
        break;
      }
      case kUnhandled: err = host.Send(in.Take<std::int32_t>() | 0x40000000, &instance); break;
      case kStepCount: break;
    }
    Check(err == PF_Err_NONE);
    velm_fuzz::CheckNoViolations(host, "a command");
  }
  // Every instance goes away at the end, as when the project closes.
  for (headless::Instance* instance : instances) {
    Check(host.Send(PF_Cmd_SEQUENCE_SETDOWN, instance) == PF_Err_NONE);
  }
  host.CheckNoStrayHandles();
  velm_fuzz::CheckNoViolations(host, "the end");
  return 0;
}
