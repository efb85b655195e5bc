// The headless host as tests and the renderer drive it: loads an effect library, sends it
// commands through EntryPointFunc only, keeps what the plug-in hands over (global, sequence and
// pre-render data) and checks the command order and what each command left behind. The services
// the plug-in calls run against its kernel (headless/kernel/kernel.h).
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "headless/driver/plugin_library.h"
#include "headless/kernel/command.h"
#include "headless/kernel/command_ledger.h"
#include "headless/kernel/kernel.h"
#include "hostapi/host_api.h"

namespace headless {

class Host {
  Kernel kernel_;  // first: the public progress_observer refers into it

 public:
  explicit Host(const std::string& plugin_path, HostOptions options = {});
  ~Host();  // releases the pre-render data it still holds
  Host(const Host&) = delete;
  Host& operator=(const Host&) = delete;

  Instance& NewInstance();
  Command Prepare(PF_Cmd cmd, Instance* instance = nullptr);
  PF_Err Run(Command& command);
  PF_Err Send(PF_Cmd cmd, Instance* instance = nullptr);

  CallLog& log() { return kernel_.log(); }
  FaultPlan& faults() { return kernel_.faults(); }
  HandleTable& handles() { return kernel_.handles(); }
  AegpRegistry& aegp() { return kernel_.aegp(); }
  const AegpRegistry& aegp() const { return kernel_.aegp(); }
  Reporter& reporter() { return kernel_.reporter(); }
  std::vector<std::string> Violations() const { return kernel_.reporter().Violations(); }
  const ParamDefinitions& definitions() const { return kernel_.definitions(); }
  ParamDefinitions& definitions() { return kernel_.definitions(); }
  PF_Handle global_data() const { return global_data_; }
  GlobalState state() const { return state_; }
  SPBasicSuite* basic_suite() { return kernel_.basic_suite(); }
  PF_UtilCallbacks* utils() { return kernel_.utils(); }
  void set_log_enabled(bool enabled) { kernel_.set_log_enabled(enabled); }
  // Called on every progress report the plug-in makes (the renderer's progress bar).
  std::function<void(A_long current, A_long total)>& progress_observer;

  // The parameter state the host would report for instance at time (PF_GetCurrentState).
  PF_State ParamState(const Instance& instance, A_long time) const;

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
  void Adopt(Command& command, PF_Err result);
  void AdoptDataHandle(PF_Handle& kept, PF_Handle offered, const char* what);
  void AdoptPreRenderData(const Command& command, PF_Err result);
  void AdoptPreRenderOutput(const PF_PreRenderOutput& output, PF_Err result);
  HandleRole RoleOf(PF_Handle handle) const;

  std::vector<std::unique_ptr<Instance>> instances_;
  PF_Handle global_data_ = nullptr;
  GlobalState state_ = GlobalState::kLoaded;
  std::uint64_t next_serial_ = 1;
  std::map<PF_Handle, PF_DeletePreRenderDataFunc> pre_render_data_;  // under mutex_
  mutable std::mutex mutex_;
  PluginLibrary library_;
};

}  // namespace headless
