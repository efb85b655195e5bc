/*
 * Plays the host's part towards one loaded effect library. Prepare builds a command as a snapshot
 * of the host's and an instance's data; Run checks its order, calls the entry point under a fresh
 * ledger, lets Adopt take over the handles and state changes it left, and then has the ledger
 * audit the command. A handle counts as held while it is in global_data_, an instance's
 * sequence_data or pre_render_data_, and RoleOf answers from these three places. Setup is expected
 * in the order global, params, sequence; a command out of order is reported but still sent.
 */
#include "headless/driver/host.h"

#include <algorithm>
#include <cstring>

#include "headless/services/param_state.h"
#include "headless/services/services.h"

namespace headless {
namespace {

// The four-character code After Effects passes as its application id.
constexpr A_long kHostApplicationId = ('F' << 24) | ('X' << 16) | ('T' << 8) | 'C';

}  // namespace

// A library that cannot be loaded throws before InstallServices runs. library_ is declared last,
// so it is unloaded first, while the kernel still exists.
Host::Host(const std::string& plugin_path, HostOptions options)
    : kernel_(options), progress_observer(kernel_.progress_observer), library_(plugin_path) {
  InstallServices(kernel_);
}

Host::~Host() {
  // The keys are copied out because ReleasePreRenderData takes mutex_ itself and erases from the
  // map being walked. The release must happen in this body: library_ is unloaded after it, and a
  // deleter may be code inside that library.
  std::vector<PF_Handle> held;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    for (const auto& entry : pre_render_data_) held.push_back(entry.first);
  }
  for (PF_Handle handle : held) ReleasePreRenderData(handle);
}

Instance& Host::NewInstance() {
  std::lock_guard<std::mutex> lock(mutex_);
  // Each instance has its own allocation, so references handed out earlier stay valid when the
  // vector grows.
  instances_.push_back(std::make_unique<Instance>());
  return *instances_.back();
}

// Fills in what the host itself knows; effect_ref is added by Run, and extra by the caller.
// Instance fields and parameter values are read now, so a later change to the instance needs a new
// command.
Command Host::Prepare(PF_Cmd cmd, Instance* instance) {
  Command command;
  command.cmd = cmd;
  command.instance = instance;
  PF_InData& in = command.in_data;
  // As the host fills it: its interface version, its application id, full quality.
  in.inter = InteractCallbacks();
  in.utils = kernel_.utils();
  in.quality = PF_Quality_HI;
  in.version = VELM_HOSTAPI_LEGACY32 ? PF_SpecVersion{12, 10} : PF_SpecVersion{13, 28};
  in.appl_id = kHostApplicationId;
  in.in_flags = PF_InFlag_NONE;
  in.field = PF_Field_FRAME;
  in.num_params = definitions().Count();
  in.pica_basicP = kernel_.basic_suite();
  in.global_data = global_data_;
  // Stand for a command without an instance; the scale is 1 so that a plug-in dividing by it has a
  // non-zero divisor.
  in.time_scale = 1;
  in.time_step = 1;
  in.total_time = 1;
  in.downsample_x = in.downsample_y = in.pixel_aspect_ratio = PF_RationalScale{1, 1};
  if (instance != nullptr) {
    in.sequence_data = instance->sequence_data;
    in.current_time = instance->current_time;
    in.time_step = instance->time_step;
    in.local_time_step = instance->time_step;
    in.total_time = instance->total_time;
    in.time_scale = instance->time_scale;
    in.downsample_x = instance->downsample_x;
    in.downsample_y = instance->downsample_y;
    in.width = instance->width;
    in.height = instance->height;
    in.extent_hint = ToRect(PF_LRect{0, 0, instance->width, instance->height});
  }
  // The host hands the data handles back in out_data too; what is there after the command is
  // what it keeps.
  command.out_data.global_data = global_data_;
  // If this were left null, a plug-in that does not touch out_data would seem to offer null, and
  // AdoptDataHandle would report the live handle as replaced and forget it.
  command.out_data.sequence_data = in.sequence_data;
  const int count = definitions().Count();
  // Sized in full before params takes pointers to the elements below; growing it afterwards would
  // leave those pointers dangling.
  command.param_values.resize(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) {
    command.param_values[static_cast<std::size_t>(i)] =
        instance != nullptr ? ParamAt(definitions(), instance->values, i, in.current_time)
                            : definitions().At(i);
  }
  for (PF_ParamDef& def : command.param_values) command.params.push_back(&def);
  return command;
}

PF_Err Host::Send(PF_Cmd cmd, Instance* instance) {
  Command command = Prepare(cmd, instance);
  return Run(command);
}

// A missing instance is refused before anything is sent, since the later steps dereference it.
// Otherwise the plug-in's own result is returned; what the checks find goes to the reporter and
// does not alter it.
PF_Err Host::Run(Command& command) {
  if (NeedsInstance(command.cmd) && command.instance == nullptr) {
    reporter().Raise(
        CheckId::kCommandWithoutInstance,
        std::string("the test sent ") + CommandName(command.cmd) + " without an instance");
    return PF_Err_INTERNAL_STRUCT_DAMAGED;
  }
  CheckOrder(command);
  std::uint64_t serial = 0;
  {
    // The lock covers the counter alone. It must be free again before Adopt and Audit, which reach
    // functions that take it.
    std::lock_guard<std::mutex> lock(mutex_);
    serial = next_serial_++;
  }
  CommandLedger ledger(kernel_, command, serial);
  command.in_data.effect_ref = ledger.effect_ref();
  PF_Err result = PF_Err_NONE;
  {
    // The scope closes before Adopt, so a pre-render deleter called from there runs with this
    // command no longer current.
    CurrentLedgerScope scope(&ledger);
    try {
      result = library_.entry()(command.cmd, &command.in_data, &command.out_data,
                                command.params.data(), command.output, command.extra);
    } catch (...) {
      reporter().Raise(
          CheckId::kExceptionEscaped,
          std::string("an exception escaped EntryPointFunc during ") + CommandName(command.cmd));
      // Counts as a failure in Adopt: a setup that threw does not advance state_, and a pre-render
      // that threw does not get its data held.
      result = PF_Err_INTERNAL_STRUCT_DAMAGED;
    }
  }
  // Adoption comes before the audit, so that RoleOf already recognises the handles this command
  // handed over.
  Adopt(command, result);
  ledger.Audit([this](PF_Handle handle) { return RoleOf(handle); });
  return result;
}

// Reports at most one problem and changes no state. Example: a global setup that fails leaves
// state_ at kLoaded, so sending it again is accepted, while a params setup sent instead is
// reported. Relies on Run having refused a null instance.
void Host::CheckOrder(const Command& command) {
  const PF_Cmd cmd = command.cmd;
  std::string problem;
  if (cmd == PF_Cmd_GLOBAL_SETUP && state_ != GlobalState::kLoaded) {
    problem = "global setup was sent twice";
  } else if (cmd == PF_Cmd_PARAMS_SETUP && state_ != GlobalState::kGlobalSetUp) {
    problem = "params setup must follow one successful global setup";
  } else if (cmd == PF_Cmd_SEQUENCE_SETUP) {
    if (state_ != GlobalState::kParamsSetUp)
      problem = "sequence setup before params setup";
    else if (command.instance->state != InstanceState::kCreated)
      problem = "sequence setup of an instance that was already set up";
  } else if (NeedsInstance(cmd) && command.instance->state != InstanceState::kSequenceSetUp) {
    // Covers both ends of an instance's life: before its sequence setup it is kCreated, after its
    // setdown kSetDown.
    problem = std::string(CommandName(cmd)) + " for an instance that is not set up";
  }
  if (!problem.empty())
    reporter().Raise(CheckId::kCommandOrder, "command out of order: " + problem);
}

// kNone means that the host does not hold the handle, whether or not it is still live.
HandleRole Host::RoleOf(PF_Handle handle) const {
  if (handle == nullptr) return HandleRole::kNone;
  if (handle == global_data_) return HandleRole::kGlobalData;
  std::lock_guard<std::mutex> lock(mutex_);
  if (pre_render_data_.count(handle) != 0) return HandleRole::kPreRenderData;
  const bool sequence = std::any_of(instances_.begin(), instances_.end(),
                                    [handle](const auto& i) { return i->sequence_data == handle; });
  return sequence ? HandleRole::kSequenceData : HandleRole::kNone;
}

bool Host::HoldsPreRenderData(PF_Handle handle) const {
  std::lock_guard<std::mutex> lock(mutex_);
  return pre_render_data_.count(handle) != 0;
}

// A successful pre-render's data belongs to the host from then on: it is held for a render, and
// released through the pre-render's deleter once the render is done (or the request dropped).
// A plug-in must neither release it itself nor leave it without a deleter.
void Host::AdoptPreRenderData(const Command& command, PF_Err result) {
  if (command.extra == nullptr) return;
  if (command.cmd == PF_Cmd_SMART_PRE_RENDER) {
    const auto* extra = static_cast<const PF_PreRenderExtra*>(command.extra);
    if (extra->output != nullptr) AdoptPreRenderOutput(*extra->output, result);
    return;
  }
  // Adopt passes on two commands, so this one is the smart render. Its result is not looked at:
  // the data is released after a failed render too.
  const auto* extra = static_cast<const PF_SmartRenderExtra*>(command.extra);
  if (extra->input == nullptr || extra->input->pre_render_data == nullptr) return;
  auto handle = static_cast<PF_Handle>(extra->input->pre_render_data);
  // A handle that is held but dead was disposed of during the render. The entry is dropped without
  // calling the deleter, which would otherwise dispose of it a second time.
  if (HoldsPreRenderData(handle) && !handles().IsLive(handle)) {
    reporter().Raise(CheckId::kPreRenderDataReleased,
                     "the render disposed of the pre-render handle " + Hex(handle) +
                         ", which the host owns after the pre-render and releases through "
                         "delete_pre_render_data_func");
    std::lock_guard<std::mutex> lock(mutex_);
    pre_render_data_.erase(handle);
    return;
  }
  // Does nothing when the handle was not adopted, for example because its pre-render failed.
  ReleasePreRenderData(handle);
}

// Decides whether the host takes the handle. A dead handle or a failed pre-render is reported and
// not recorded, so no later release touches it; a missing deleter is reported, but the handle is
// still held.
void Host::AdoptPreRenderOutput(const PF_PreRenderOutput& output, PF_Err result) {
  if (output.pre_render_data == nullptr) return;
  auto handle = static_cast<PF_Handle>(output.pre_render_data);
  if (!handles().IsLive(handle)) {
    reporter().Raise(CheckId::kPreRenderDataNotLive,
                     "pre_render_data holds " + Hex(handle) + ", which is " +
                         (handles().IsKnown(handle) ? "a disposed handle" : "no handle"));
    return;
  }
  if (result != PF_Err_NONE) {
    reporter().Raise(CheckId::kPreRenderDataAfterFailure,
                     "a pre-render that failed with " + std::to_string(result) + " left handle " +
                         Hex(handle) + " in pre_render_data, which no render will read");
    return;
  }
  const PF_DeletePreRenderDataFunc deleter = output.delete_pre_render_data_func;
  if (deleter == nullptr) {
    reporter().Raise(CheckId::kPreRenderDataWithoutDeleter,
                     "the pre-render left handle " + Hex(handle) +
                         " in pre_render_data without a delete_pre_render_data_func; the host "
                         "would release it with a plain free, which cannot release a handle");
  }
  std::lock_guard<std::mutex> lock(mutex_);
  // A null deleter is stored as it is, and ReleasePreRenderData then disposes of the handle
  // through the handle table.
  pre_render_data_[handle] = deleter;
}

void Host::ReleasePreRenderData(PF_Handle handle) {
  PF_DeletePreRenderDataFunc deleter = nullptr;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = pre_render_data_.find(handle);
    if (it == pre_render_data_.end()) return;
    deleter = it->second;
    // The entry goes before the deleter runs, so a second release of the same handle finds
    // nothing. The deleter itself is called without the lock, because it is plug-in code that may
    // call back into the host.
    pre_render_data_.erase(it);
  }
  // This host's own host_dispose_handle is called as what it is; any other deleter as After
  // Effects calls it, with the data alone and outside any command.
  if (deleter == nullptr ||
      deleter == reinterpret_cast<PF_DeletePreRenderDataFunc>(&DisposeHandle)) {
    handles().Dispose(handle);
  } else {
    deleter(handle);
  }
}

// The host keeps what out_data offers; a live handle it replaces must have been disposed of.
void Host::AdoptDataHandle(PF_Handle& kept, PF_Handle offered, const char* what) {
  // An offered handle that is not live is reported and then treated as null. With live A kept and
  // dead B offered there are two reports, one for B and one for A being replaced, and null is
  // kept. If the plug-in disposed of A but left it in out_data, the first report alone is made.
  if (offered != nullptr && !handles().IsLive(offered)) {
    reporter().Raise(CheckId::kDataHandleNotLive,
                     std::string("out_data->") + what + " holds handle " + Hex(offered) +
                         ", which is " + (handles().IsKnown(offered) ? "disposed" : "unknown"));
    offered = nullptr;
  }
  if (kept != nullptr && kept != offered && handles().IsLive(kept)) {
    reporter().Raise(
        CheckId::kDataHandleReplaced,
        std::string("the ") + what + " handle " + Hex(kept) + " was replaced but never disposed");
  }
  kept = offered;
}

// Data handles are taken over whatever the result, since a failing command may still have
// allocated or disposed of them. The global state advances on success alone.
void Host::Adopt(Command& command, PF_Err result) {
  const PF_Cmd cmd = command.cmd;
  Instance* instance = command.instance;
  if (cmd == PF_Cmd_GLOBAL_SETUP) {
    AdoptDataHandle(global_data_, command.out_data.global_data, "global_data");
    if (result == PF_Err_NONE && state_ == GlobalState::kLoaded) state_ = GlobalState::kGlobalSetUp;
  } else if (cmd == PF_Cmd_PARAMS_SETUP) {
    if (result == PF_Err_NONE) state_ = GlobalState::kParamsSetUp;
  } else if (cmd == PF_Cmd_SEQUENCE_SETUP || cmd == PF_Cmd_SEQUENCE_RESETUP ||
             cmd == PF_Cmd_USER_CHANGED_PARAM || cmd == PF_Cmd_UPDATE_PARAMS_UI) {
    // These four commands are the ones whose out_data may change the sequence handle; what other
    // commands leave there is ignored.
    AdoptDataHandle(instance->sequence_data, command.out_data.sequence_data, "sequence_data");
    if (cmd == PF_Cmd_SEQUENCE_SETUP) instance->state = InstanceState::kSequenceSetUp;
  } else if (cmd == PF_Cmd_SEQUENCE_SETDOWN) {
    // The handle the host kept is checked, not out_data. It is forgotten either way, so one left
    // live is later found by CheckNoStrayHandles as well.
    if (instance->sequence_data != nullptr && handles().IsLive(instance->sequence_data)) {
      reporter().Raise(CheckId::kSequenceDataKept, "sequence setdown left the sequence handle " +
                                                       Hex(instance->sequence_data) +
                                                       " undisposed");
    }
    instance->sequence_data = nullptr;
    instance->state = InstanceState::kSetDown;
  } else if (cmd == PF_Cmd_SMART_PRE_RENDER || cmd == PF_Cmd_SMART_RENDER) {
    AdoptPreRenderData(command, result);
  }
}

PF_State Host::ParamState(const Instance& instance, A_long time) const {
  // Qualified because the bare name would find this member instead of the free function.
  return headless::ParamState(kernel_, instance, time);
}

void Host::CheckNoStrayHandles() {
  // Meant for a moment when no command is running: a handle the plug-in holds just for the length
  // of a call has no role and would be reported.
  for (PF_Handle handle : handles().Live()) {
    if (RoleOf(handle) != HandleRole::kNone) continue;
    reporter().Raise(CheckId::kStrayHandle,
                     "handle " + Hex(handle) + " is live but nothing the host keeps holds it");
  }
}

}  // namespace headless
