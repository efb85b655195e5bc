/*
 * Sends commands to a loaded effect plug-in and reports what a command leaves unbalanced or
 * unowned. Prepare fills a Command from the host's and the instance's state; Run checks its order,
 * calls the entry point, settles the books in Account and takes over returned handles in Adopt.
 * Send does both for callers with nothing to change in between. While the entry point runs, its
 * CommandContext is reachable through a thread-local pointer. Pre-render data outlives its
 * command, so it waits in pre_render_data_, under mutex_, until a render or an explicit release
 * ends it.
 */
#include "headless/host.h"

#include <algorithm>
#include <cstring>

#include "headless/services.h"

namespace headless {
namespace {

// There is one pointer per thread, so commands running on different threads do not see each
// other's context. A thread the plug-in starts itself finds null here.
thread_local CommandContext* t_current = nullptr;

// Makes context the thread's current command for the lifetime of the guard.
class CurrentCommandScope {
 public:
  // The old pointer is saved rather than assumed null, so a command sent while another runs on the
  // same thread gets its own context and the outer one comes back afterwards, also when an
  // exception ends the scope.
  explicit CurrentCommandScope(CommandContext* context) : previous_(t_current) {
    t_current = context;
  }
  ~CurrentCommandScope() { t_current = previous_; }
  CurrentCommandScope(const CurrentCommandScope&) = delete;
  CurrentCommandScope& operator=(const CurrentCommandScope&) = delete;

 private:
  CommandContext* previous_;
};

// The four-character code After Effects passes as its application id.
constexpr A_long kHostApplicationId = ('F' << 24) | ('X' << 16) | ('T' << 8) | 'C';

// Run refuses these commands when the instance is null, and CheckOrder and Adopt then use the
// instance without testing it again. A command added to their instance branches has to be listed
// here too.
bool NeedsInstance(PF_Cmd cmd) {
  switch (cmd) {
    case PF_Cmd_SEQUENCE_SETUP:
    case PF_Cmd_SEQUENCE_RESETUP:
    case PF_Cmd_SEQUENCE_SETDOWN:
    case PF_Cmd_USER_CHANGED_PARAM:
    case PF_Cmd_UPDATE_PARAMS_UI:
    case PF_Cmd_SMART_PRE_RENDER:
    case PF_Cmd_SMART_RENDER:
      return true;
    default:
      return false;
  }
}

}  // namespace

CommandContext* CurrentCommand() { return t_current; }

const char* CommandName(PF_Cmd cmd) {
  switch (cmd) {
    case PF_Cmd_ABOUT: return "ABOUT";
    case PF_Cmd_GLOBAL_SETUP: return "GLOBAL_SETUP";
    case PF_Cmd_GLOBAL_SETDOWN: return "GLOBAL_SETDOWN";
    case PF_Cmd_PARAMS_SETUP: return "PARAMS_SETUP";
    case PF_Cmd_SEQUENCE_SETUP: return "SEQUENCE_SETUP";
    case PF_Cmd_SEQUENCE_RESETUP: return "SEQUENCE_RESETUP";
    case PF_Cmd_SEQUENCE_FLATTEN: return "SEQUENCE_FLATTEN";
    case PF_Cmd_SEQUENCE_SETDOWN: return "SEQUENCE_SETDOWN";
    case PF_Cmd_USER_CHANGED_PARAM: return "USER_CHANGED_PARAM";
    case PF_Cmd_UPDATE_PARAMS_UI: return "UPDATE_PARAMS_UI";
    case PF_Cmd_COMPLETELY_GENERAL: return "COMPLETELY_GENERAL";
    case PF_Cmd_SMART_PRE_RENDER: return "SMART_PRE_RENDER";
    case PF_Cmd_SMART_RENDER: return "SMART_RENDER";
    default: return "an unhandled command";
  }
}

// The members are built in the order the class declares them: reporter_ must precede handles_,
// which is given a reference to it, and library_ comes last. The services are installed in the
// body because they need the finished members.
Host::Host(const std::string& plugin_path, HostOptions options)
    : options_(options),
      reporter_(options.strictness),
      handles_(reporter_),
      library_(plugin_path) {
  basic_suite_ = BasicSuite();
  utils_ = UtilCallbacks();
  InstallMemoryServices(*this);
  InstallAnsiServices(*this);
  InstallWorldServices(*this);
  InstallSamplingSuites(*this);
  InstallAegpServices(*this);
  InstallParamUtilsServices(*this);
}

// Deleters may be plug-in code, so they run in the body, before library_ is destroyed. The handles
// are copied out first because ReleasePreRenderData takes mutex_ itself and erases from the map
// this loop would be walking.
Host::~Host() {
  std::vector<PF_Handle> held;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    for (const auto& entry : pre_render_data_) held.push_back(entry.first);
  }
  for (PF_Handle handle : held) ReleasePreRenderData(handle);
}

// Each Instance has its own allocation, so a returned reference stays valid when the vector grows.
Instance& Host::NewInstance() {
  std::lock_guard<std::mutex> lock(mutex_);
  instances_.push_back(std::make_unique<Instance>());
  return *instances_.back();
}

// Only the pointer is stored, so the table must outlive its use through the host. Offering the
// same name and version again replaces the earlier table.
void Host::OfferSuite(const std::string& name, A_long version, const void* table) {
  suites_[{name, version}] = table;
}

// The version must match exactly: with only version 2 offered, a request for version 1 gets null.
const void* Host::FindSuite(const std::string& name, A_long version) const {
  auto it = suites_.find({name, version});
  return it == suites_.end() ? nullptr : it->second;
}

std::optional<PF_Err> Host::Enter(const char* op, std::vector<std::int64_t> args,
                                  std::string text) {
  // The fault plan is asked even when logging is off, so planned faults do not depend on the log.
  // It is asked first because the record carries the occurrence number it returns.
  auto [occurrence, fault] = faults_.Hit(op);
  if (log_enabled_) log_.Record(Call{op, std::move(args), std::move(text), occurrence});
  return fault;
}

Command Host::Prepare(PF_Cmd cmd, Instance* instance) {
  Command command;
  command.cmd = cmd;
  command.instance = instance;
  PF_InData& in = command.in_data;
  // As the host fills it: its interface version, its application id, full quality.
  in.inter = InteractCallbacks();
  in.utils = &utils_;
  in.quality = PF_Quality_HI;
  in.version = VELM_HOSTAPI_LEGACY32 ? PF_SpecVersion{12, 10} : PF_SpecVersion{13, 28};
  in.appl_id = kHostApplicationId;
  in.in_flags = PF_InFlag_NONE;
  in.field = PF_Field_FRAME;
  in.num_params = definitions_.Count();
  in.pica_basicP = &basic_suite_;
  in.global_data = global_data_;
  // These values serve a command without an instance. The block below replaces the times and the
  // downsample factors; pixel_aspect_ratio stays 1/1 either way.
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
  command.out_data.sequence_data = in.sequence_data;
  const int count = definitions_.Count();
  command.param_values.resize(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) {
    // Parameter values are taken at in.current_time, so this has to follow the block that copies
    // the instance's time.
    command.param_values[static_cast<std::size_t>(i)] =
        instance != nullptr ? ParamAt(definitions_, instance->values, i, in.current_time)
                            : definitions_.At(i);
  }
  // The pointers are taken once param_values has its final size, since growing it would move the
  // definitions. Moving the Command keeps them valid, but a copy's params would still point into
  // the original.
  for (PF_ParamDef& def : command.param_values) command.params.push_back(&def);
  return command;
}

PF_Err Host::Send(PF_Cmd cmd, Instance* instance) {
  Command command = Prepare(cmd, instance);
  return Run(command);
}

PF_Err Host::Run(Command& command) {
  // This comes before CheckOrder, which reads the instance's state. The plug-in is not called, and
  // neither Account nor Adopt runs.
  if (NeedsInstance(command.cmd) && command.instance == nullptr) {
    reporter_.Violation(std::string("the test sent ") + CommandName(command.cmd) +
                        " without an instance");
    return PF_Err_INTERNAL_STRUCT_DAMAGED;
  }
  CheckOrder(command);
  // The context lives on this stack frame, and effect_ref points to it, so an effect_ref kept by
  // the plug-in is meaningless after the command returns.
  CommandContext context;
  context.host = this;
  context.command = &command;
  context.smart = command.smart;
  {
    // Commands may run on several threads, and each needs its own serial: Account and Adopt use it
    // to find the references and handles this command made.
    std::lock_guard<std::mutex> lock(mutex_);
    context.serial = next_serial_++;
  }
  command.in_data.effect_ref = reinterpret_cast<PF_ProgPtr>(&context);
  PF_Err result = PF_Err_NONE;
  {
    // The scope ends before Account and Adopt, so a pre-render deleter called from Adopt no longer
    // sees this command as the current one.
    CurrentCommandScope scope(&context);
    try {
      result = library_.entry()(command.cmd, &command.in_data, &command.out_data,
                                command.params.data(), command.output, command.extra);
    } catch (...) {
      reporter_.Violation(std::string("an exception escaped EntryPointFunc during ") +
                          CommandName(command.cmd) +
                          "; the entry point must turn every thrown code into its result");
      result = PF_Err_INTERNAL_STRUCT_DAMAGED;
    }
  }
  Account(context);
  Adopt(command, result, context);
  return result;
}

// A wrong order is only reported; Run sends the command regardless. Commands that match no branch,
// such as PF_Cmd_ABOUT, are not checked.
void Host::CheckOrder(const Command& command) {
  if (!options_.check_command_order) return;
  const PF_Cmd cmd = command.cmd;
  std::string problem;
  if (cmd == PF_Cmd_GLOBAL_SETUP && state_ != GlobalState::kLoaded) {
    problem = "global setup was sent twice";
  } else if (cmd == PF_Cmd_PARAMS_SETUP && state_ != GlobalState::kGlobalSetUp) {
    problem = "params setup must follow one successful global setup";
  } else if (cmd == PF_Cmd_SEQUENCE_SETUP) {
    if (state_ != GlobalState::kParamsSetUp) problem = "sequence setup before params setup";
    else if (command.instance->state != InstanceState::kCreated)
      problem = "sequence setup of an instance that was already set up";
  } else if (NeedsInstance(cmd) && command.instance->state != InstanceState::kSequenceSetUp) {
    problem = std::string(CommandName(cmd)) + " for an instance that is not set up";
  }
  if (!problem.empty()) reporter_.Violation("command out of order: " + problem);
}

// A handle counts as held if it is the global data, some instance's sequence data or waiting
// pre-render data. The map is searched directly because HoldsPreRenderData would lock mutex_ a
// second time, and std::mutex is not recursive.
bool Host::Held(PF_Handle handle) const {
  if (handle == nullptr) return false;
  if (handle == global_data_) return true;
  std::lock_guard<std::mutex> lock(mutex_);
  if (pre_render_data_.count(handle) != 0) return true;
  return std::any_of(instances_.begin(), instances_.end(),
                     [handle](const auto& i) { return i->sequence_data == handle; });
}

bool Host::HoldsPreRenderData(PF_Handle handle) const {
  std::lock_guard<std::mutex> lock(mutex_);
  return pre_render_data_.count(handle) != 0;
}

// A successful pre-render's data belongs to the host from then on: it is held for a render, and
// released through the pre-render's deleter once the render is done (or the request dropped).
// A plug-in must neither release it itself nor leave it without a deleter.
void Host::AdoptPreRenderData(const Command& command, PF_Err result) {
  // Adopt calls this for the two smart commands only, so whatever is not a pre-render is treated
  // as a render below.
  if (command.extra == nullptr) return;
  if (command.cmd == PF_Cmd_SMART_PRE_RENDER) {
    const auto* extra = static_cast<const PF_PreRenderExtra*>(command.extra);
    if (extra->output == nullptr || extra->output->pre_render_data == nullptr) return;
    auto handle = static_cast<PF_Handle>(extra->output->pre_render_data);
    // A handle that is not live is never stored, so no deleter will run on it later.
    if (!handles_.IsLive(handle)) {
      reporter_.Violation("pre_render_data holds " + Hex(handle) + ", which is " +
                          (handles_.IsKnown(handle) ? "a disposed handle" : "no handle") +
                          "; leave there only the live handle the render will read, or null");
      return;
    }
    // The handle is not stored here either. If this command made it and it is still live, the leak
    // check at the end of Adopt reports it as well.
    if (result != PF_Err_NONE) {
      reporter_.Violation("a pre-render that failed with " + std::to_string(result) +
                          " left handle " + Hex(handle) +
                          " in pre_render_data, which no render will read; dispose of it and "
                          "clear pre_render_data");
      return;
    }
    const PF_DeletePreRenderDataFunc deleter = extra->output->delete_pre_render_data_func;
    // A missing deleter is reported, but the handle is still kept; ReleasePreRenderData then
    // disposes of it through the handle table.
    if (deleter == nullptr) {
      reporter_.Violation("the pre-render left handle " + Hex(handle) +
                          " in pre_render_data without a delete_pre_render_data_func; the host "
                          "would release it with a plain free, which cannot release a handle; "
                          "set the deleter to the handle suite's host_dispose_handle");
    }
    // Storing the handle is what makes Held accept it, so the leak check that follows in Adopt
    // passes over it.
    std::lock_guard<std::mutex> lock(mutex_);
    pre_render_data_[handle] = deleter;
    return;
  }
  const auto* extra = static_cast<const PF_SmartRenderExtra*>(command.extra);
  if (extra->input == nullptr || extra->input->pre_render_data == nullptr) return;
  auto handle = static_cast<PF_Handle>(extra->input->pre_render_data);
  // The entry is dropped without calling the deleter, which would otherwise dispose of the same
  // handle a second time.
  if (HoldsPreRenderData(handle) && !handles_.IsLive(handle)) {
    reporter_.Violation("the render disposed of the pre-render handle " + Hex(handle) +
                        ", which the host owns after the pre-render and releases through "
                        "delete_pre_render_data_func; a render only reads it");
    std::lock_guard<std::mutex> lock(mutex_);
    pre_render_data_.erase(handle);
    return;
  }
  // The render's result plays no part: the data is released after a failed render too. A handle
  // the host does not hold is ignored.
  ReleasePreRenderData(handle);
}

void Host::ReleasePreRenderData(PF_Handle handle) {
  PF_DeletePreRenderDataFunc deleter = nullptr;
  {
    // The entry is erased before the deleter runs, so a second release of the same handle finds
    // nothing, even from another thread. The deleter is called after the lock is gone, because it
    // may call back into functions that take mutex_.
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = pre_render_data_.find(handle);
    if (it == pre_render_data_.end()) return;
    deleter = it->second;
    pre_render_data_.erase(it);
  }
  // This host's own host_dispose_handle is called as what it is; any other deleter as After
  // Effects calls it, with the data alone and outside any command.
  if (deleter == nullptr ||
      deleter == reinterpret_cast<PF_DeletePreRenderDataFunc>(&DisposeHandle)) {
    handles_.Dispose(handle);
  } else {
    deleter(handle);
  }
}

void Host::Account(const CommandContext& context) {
  const char* name = CommandName(context.command->cmd);
  // The count is acquisitions minus releases. Two acquires and one release leave 1, one too many
  // acquired; one acquire and two releases leave -1, which is negated for the message.
  for (const auto& [suite, held] : context.suites_held) {
    if (held == 0) continue;
    reporter_.Violation("\"" + suite.first + "\" version " + std::to_string(suite.second) +
                        (held > 0 ? " was acquired " + std::to_string(held) +
                                        " more times than released in "
                                  : " was released " + std::to_string(-held) +
                                        " more times than acquired in ") +
                        name + "; release every suite you acquire, once, before returning");
  }
  for (const auto& [def, out] : context.params_out) {
    if (out == 0) continue;
    reporter_.Violation("the parameter checked out into " + Hex(def) + " in " + name +
                        " was not checked in; check in every checked-out parameter before "
                        "returning");
  }
  // Filtering by serial keeps references made by other commands, perhaps still running on another
  // thread, out of this report.
  for (const auto& [token, reference] : aegp_.LiveMadeBy(context.serial)) {
    const bool effect = reference.kind == ReferenceKind::kEffect;
    reporter_.Violation(std::string("the ") + ReferenceKindName(reference.kind) + " reference " +
                        Hex(token) +
                        (effect ? std::string()
                                : " (parameter " + std::to_string(reference.index) + ")") +
                        " obtained during " + name + " was not disposed of; give it back with " +
                        (effect ? "AEGP_DisposeEffect" : "AEGP_DisposeStream") +
                        " before returning, also on a failure path");
  }
  handles_.CheckGuards();
}

void Host::Adopt(Command& command, PF_Err result, const CommandContext& context) {
  const PF_Cmd cmd = command.cmd;
  Instance* instance = command.instance;
  // Takes over one handle slot. With A kept and live and B offered, A is reported as never
  // disposed and B is kept; an offered handle that is not live is reported and counts as null. An
  // unchanged live handle passes silently.
  const auto adopt = [this](PF_Handle& kept, PF_Handle offered, const char* what) {
    if (offered != nullptr && !handles_.IsLive(offered)) {
      reporter_.Violation(std::string("out_data->") + what + " holds handle " + Hex(offered) +
                          ", which is " + (handles_.IsKnown(offered) ? "disposed" : "unknown") +
                          "; leave only a live handle there, or null");
      offered = nullptr;
    }
    if (kept != nullptr && kept != offered && handles_.IsLive(kept)) {
      reporter_.Violation(std::string("the ") + what + " handle " + Hex(kept) +
                          " was replaced but never disposed; dispose of the old handle");
    }
    kept = offered;
  };
  if (cmd == PF_Cmd_GLOBAL_SETUP) {
    adopt(global_data_, command.out_data.global_data, "global_data");
    // A failed setup leaves the state at kLoaded, so it may be sent again. The second condition
    // stops a repeated setup from moving the state back from kParamsSetUp.
    if (result == PF_Err_NONE && state_ == GlobalState::kLoaded) state_ = GlobalState::kGlobalSetUp;
  } else if (cmd == PF_Cmd_PARAMS_SETUP) {
    if (result == PF_Err_NONE) state_ = GlobalState::kParamsSetUp;
  } else if (cmd == PF_Cmd_SEQUENCE_SETUP || cmd == PF_Cmd_SEQUENCE_RESETUP ||
             cmd == PF_Cmd_USER_CHANGED_PARAM || cmd == PF_Cmd_UPDATE_PARAMS_UI) {
    // The handle is taken over whatever the result, so one left in out_data by a failed command is
    // still tracked.
    adopt(instance->sequence_data, command.out_data.sequence_data, "sequence_data");
    if (cmd == PF_Cmd_SEQUENCE_SETUP) instance->state = InstanceState::kSequenceSetUp;
  } else if (cmd == PF_Cmd_SEQUENCE_SETDOWN) {
    // The plug-in must dispose of the sequence handle itself during setdown. The instance forgets
    // it in either case, and out_data is not consulted.
    if (instance->sequence_data != nullptr && handles_.IsLive(instance->sequence_data)) {
      reporter_.Violation("sequence setdown left the sequence handle " +
                          Hex(instance->sequence_data) + " undisposed");
    }
    instance->sequence_data = nullptr;
    instance->state = InstanceState::kSetDown;
  } else if (cmd == PF_Cmd_SMART_PRE_RENDER || cmd == PF_Cmd_SMART_RENDER) {
    AdoptPreRenderData(command, result);
  }
  // This must come last: Held looks at the slots filled above, and before that a handle just
  // handed to the host would look leaked.
  for (PF_Handle handle : handles_.LiveMadeBy(context.serial)) {
    if (Held(handle)) continue;
    reporter_.Violation("handle " + Hex(handle) + " (" + std::to_string(handles_.Size(handle)) +
                        " bytes) made during " + CommandName(cmd) +
                        " is leaked: nothing holds it after the command; dispose of it or "
                        "hand it to the host");
  }
}

// Unlike the check at the end of Adopt, this covers live handles from all commands, including one
// that lost its holder after the command that made it.
void Host::CheckNoStrayHandles() {
  for (PF_Handle handle : handles_.Live()) {
    if (Held(handle)) continue;
    reporter_.Violation("handle " + Hex(handle) + " is live but nothing the host keeps holds it");
  }
}

}  // namespace headless
