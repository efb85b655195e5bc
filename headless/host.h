// The headless host: loads an effect library, drives it through EntryPointFunc only, offers the
// host's callbacks and suites for real, and checks after every command what the plug-in left
// behind (suites, checked-out parameters, handles, guard bands, command order).
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "headless/aegp_registry.h"
#include "headless/call_log.h"
#include "headless/fault_plan.h"
#include "headless/handle_table.h"
#include "headless/layer_source.h"
#include "headless/param_store.h"
#include "headless/plugin_library.h"
#include "headless/reporter.h"
#include "headless/world.h"
#include "hostapi/host_api.h"

namespace headless {

class Host;
class SmartRequest;

// The plug-in's state as the host sees it, checked on every command.
enum class GlobalState { kLoaded, kGlobalSetUp, kParamsSetUp };
enum class InstanceState { kCreated, kSequenceSetUp, kSetDown };
const char* CommandName(PF_Cmd cmd);

struct HostOptions {
  Strictness strictness = Strictness::kFail;
  bool check_command_order = true;
};

// One applied effect: its sequence data, parameter values and time values.
struct Instance {
  InstanceState state = InstanceState::kCreated;
  PF_Handle sequence_data = nullptr;
  ParamValues values;
  A_long current_time = 0;
  A_long time_step = 1;
  A_long total_time = 1;
  A_u_long time_scale = 1;
  PF_RationalScale downsample_x{1, 1};
  PF_RationalScale downsample_y{1, 1};
  A_long width = 0;
  A_long height = 0;
  std::shared_ptr<LayerSource> layer;
};

// What the host hands EntryPointFunc for one command; a test may change any of it before Run.
struct Command {
  PF_Cmd cmd = 0;
  Instance* instance = nullptr;
  PF_InData in_data{};
  PF_OutData out_data{};
  std::vector<PF_ParamDef> param_values;
  std::vector<PF_ParamDef*> params;
  PF_LayerDef* output = nullptr;
  void* extra = nullptr;
  SmartRequest* smart = nullptr;  // the smart-render request a pre-render or render belongs to
};

// A world the host handed the plug-in during a command, as fill, copy, PF_GetPixelFormat and
// the samplers know it.
struct HandedWorld {
  Depth depth = Depth::k8;
  PF_PixelFormat format = PF_PixelFormat_ARGB32;  // what PF_GetPixelFormat reports
  bool writable = false;  // only the output; the input and the layer's frames are for reading
};

// Per-command bookkeeping, reached by every service through the running thread.
struct CommandContext {
  Host* host = nullptr;
  Command* command = nullptr;
  std::uint64_t serial = 0;
  std::map<std::pair<std::string, A_long>, int> suites_held;
  std::map<const PF_ParamDef*, int> params_out;
  SmartRequest* smart = nullptr;
  // Every world handed out in this command; the layer's world is known by its address inside the
  // definition it was checked out into, while it is checked out.
  std::map<const PF_EffectWorld*, HandedWorld> worlds;
  // The layer frames checked out into each definition, kept alive until checked in.
  std::map<const PF_ParamDef*, std::vector<std::shared_ptr<const OwnedWorld>>> layers_out;
  // Definitions whose checkout failed: their check-in is accepted once.
  std::map<const PF_ParamDef*, int> failed_checkouts;
  // The last sampling source a sampler checked, with the depth it was checked for, so that each
  // call need not look it up again.
  const PF_EffectWorld* sampled_world = nullptr;
  const void* sampled_data = nullptr;
  Depth sampled_depth = Depth::k8;
};

// The command running on this thread, or null outside EntryPointFunc.
CommandContext* CurrentCommand();

class Host {
 public:
  explicit Host(const std::string& plugin_path, HostOptions options = {});
  ~Host();  // releases the pre-render data it still holds
  Host(const Host&) = delete;
  Host& operator=(const Host&) = delete;

  Instance& NewInstance();
  Command Prepare(PF_Cmd cmd, Instance* instance = nullptr);
  PF_Err Run(Command& command);
  PF_Err Send(PF_Cmd cmd, Instance* instance = nullptr);

  CallLog& log() { return log_; }
  FaultPlan& faults() { return faults_; }
  HandleTable& handles() { return handles_; }
  AegpRegistry& aegp() { return aegp_; }
  const AegpRegistry& aegp() const { return aegp_; }
  Reporter& reporter() { return reporter_; }
  std::vector<std::string> Violations() const { return reporter_.Violations(); }
  const ParamDefinitions& definitions() const { return definitions_; }
  ParamDefinitions& definitions() { return definitions_; }
  PF_Handle global_data() const { return global_data_; }
  GlobalState state() const { return state_; }
  SPBasicSuite* basic_suite() { return &basic_suite_; }
  PF_UtilCallbacks* utils() { return &utils_; }
  const HostOptions& options() const { return options_; }
  // A test that sends commands out of order on purpose (a fuzzer, a re-run after a fault).
  void set_check_command_order(bool check) { options_.check_command_order = check; }

  // Offer a suite table under name and version (the services install theirs at construction).
  void OfferSuite(const std::string& name, A_long version, const void* table);
  const void* FindSuite(const std::string& name, A_long version) const;

  // Logs one call and tells whether the fault plan makes it fail.
  std::optional<PF_Err> Enter(const char* op, std::vector<std::int64_t> args,
                              std::string text = {});
  // Whether an operation needs logging or counting at all (the per-pixel fast path).
  bool Observed() const {
    return log_enabled_.load(std::memory_order_relaxed) || !faults_.Empty();
  }
  void set_log_enabled(bool enabled) { log_enabled_ = enabled; }
  // Called on every progress report the plug-in makes (the renderer's progress bar).
  std::function<void(A_long current, A_long total)> progress_observer;

  // Reports every live handle that nothing the host keeps refers to.
  void CheckNoStrayHandles();
  // Pre-render data the host holds: from a successful pre-render until its render is done, or
  // until the host drops the request without a render.
  bool HoldsPreRenderData(PF_Handle handle) const;
  // The host is done with a pre-render's data: it releases it through the deleter the
  // pre-render set, as After Effects does. Nothing happens for data the host does not hold.
  void ReleasePreRenderData(PF_Handle handle);

 private:
  void CheckOrder(const Command& command);
  void Adopt(Command& command, PF_Err result, const CommandContext& context);
  void Account(const CommandContext& context);
  void AdoptPreRenderData(const Command& command, PF_Err result);
  bool Held(PF_Handle handle) const;

  HostOptions options_;
  Reporter reporter_;
  CallLog log_;
  FaultPlan faults_;
  HandleTable handles_;
  AegpRegistry aegp_;
  ParamDefinitions definitions_;
  SPBasicSuite basic_suite_{};
  PF_UtilCallbacks utils_{};
  std::map<std::pair<std::string, A_long>, const void*> suites_;
  std::vector<std::unique_ptr<Instance>> instances_;
  PF_Handle global_data_ = nullptr;
  GlobalState state_ = GlobalState::kLoaded;
  std::uint64_t next_serial_ = 1;
  std::atomic<bool> log_enabled_{true};
  std::map<PF_Handle, PF_DeletePreRenderDataFunc> pre_render_data_;  // under mutex_
  mutable std::mutex mutex_;
  PluginLibrary library_;
};

}  // namespace headless
