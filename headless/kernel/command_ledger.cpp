/*
 * Keeps per-command tallies and, at the end of the command, reports what is still outstanding.
 * Services record what the plug-in takes; giving a suite or parameter back lowers its tally, or
 * raises a check when nothing is held. Handles and references live in the kernel's tables, stamped
 * with this command's serial, so that the audit can pick out what this command made.
 * CurrentLedgerScope must enclose the plug-in call, and Audit comes after that call has returned.
 */
#include "headless/kernel/command_ledger.h"

namespace headless {
namespace {

const char* RoleName(HandleRole role) {
  switch (role) {
    case HandleRole::kGlobalData: return "global_data";
    case HandleRole::kSequenceData: return "sequence_data";
    case HandleRole::kPreRenderData: return "pre_render_data";
    case HandleRole::kNone: break;
  }
  return "";
}

// Whether the host may find a handle of role still locked after the command that locked it: the
// global and sequence blocks are written between a lock and an unlock, while the pre-render
// data is the host's to release however it was left.
bool MayStayLocked(HandleRole role) {
  return role != HandleRole::kGlobalData && role != HandleRole::kSequenceData;
}

}  // namespace

// Saves the pointer it replaces so that scopes can nest: the destructor puts back the outer
// ledger, or null. Both must run on the same thread, since the pointer is thread-local.
CurrentLedgerScope::CurrentLedgerScope(CommandLedger* ledger)
    : previous_(detail::t_current_ledger) {
  detail::t_current_ledger = ledger;
}

CurrentLedgerScope::~CurrentLedgerScope() { detail::t_current_ledger = previous_; }

CommandLedger::CommandLedger(Kernel& kernel, Command& command, std::uint64_t serial)
    : kernel_(kernel), command_(command), serial_(serial) {}

void CommandLedger::SuiteAcquired(const std::string& name, A_long version) {
  ++suites_held_[{name, version}];
}

bool CommandLedger::SuiteReleased(const std::string& name, A_long version) {
  // The entry stays at zero after the last release, so finding it does not prove a hold. Acquired
  // twice and released three times, the count goes 2, 1, 0, and the third release raises the
  // check.
  auto held = suites_held_.find({name, version});
  if (held == suites_held_.end() || held->second <= 0) {
    kernel_.reporter().Raise(
        CheckId::kSuiteNotHeld,
        "\"" + name + "\" version " + std::to_string(version) + " was released but not held");
    return false;
  }
  --held->second;
  return true;
}

void CommandLedger::ParamCheckedOut(const PF_ParamDef* def) { ++params_out_[def]; }

void CommandLedger::LayerCheckedOut(PF_ParamDef* def, std::shared_ptr<const OwnedWorld> frame) {
  // Reads the frame before the move below empties it. Counting the layer in params_out_ as well
  // lets ParamCheckedIn treat it like a plain parameter.
  WorldHanded(&def->u.ld, HandedWorld{frame->shape().depth, frame->format(), false,
                                      frame->box_sums(), frame->block_means()});
  layers_out_[def].push_back(std::move(frame));
  ParamCheckedOut(def);
}

void CommandLedger::CheckoutRefused(const PF_ParamDef* def) {
  if (def != nullptr) ++refused_checkouts_[def];
}

// A check-in gives back the latest checkout into that definition; the world of a layer checked
// out there is unknown to the host's world services from then on.
bool CommandLedger::ParamCheckedIn(PF_ParamDef* def) {
  // Granted checkouts are used up before refused ones. With one of each into def, the first
  // check-in takes the granted one, the second takes the refusal, and a third raises the check.
  auto out = params_out_.find(def);
  if (out != params_out_.end() && out->second > 0) {
    if (--out->second == 0) params_out_.erase(out);
    auto layers = layers_out_.find(def);
    if (layers == layers_out_.end()) return true;
    // Tested before the pop, which may drop the last reference to the frame. back() is valid
    // because an emptied list is erased at once.
    if (!layers->second.back()->GuardsIntact()) {
      kernel_.reporter().Raise(
          CheckId::kLayerFrameWritten,
          "a layer frame checked out into " + Hex(def) + " was written outside its pixels");
    }
    layers->second.pop_back();
    if (layers->second.empty()) {
      layers_out_.erase(layers);
      worlds_.erase(&def->u.ld);
      // Another checkout may now fill the same definition, so the remembered sampling source is
      // dropped; otherwise IsCheckedSource could match a frame already given back.
      checked_source_ = nullptr;
      source_lookup_.Clear();
    }
    return true;
  }
  if (auto refused = refused_checkouts_.find(def); refused != refused_checkouts_.end()) {
    if (--refused->second == 0) refused_checkouts_.erase(refused);
    return true;
  }
  kernel_.reporter().Raise(
      CheckId::kCheckinWithoutCheckout,
      "checkin_param was given " + Hex(def) + ", which holds no checked-out parameter");
  return false;
}

void CommandLedger::WorldHanded(const PF_EffectWorld* world, HandedWorld handed) {
  worlds_[world] = handed;
}

const HandedWorld* CommandLedger::FindWorld(const PF_EffectWorld* world, const char* op) {
  if (world != nullptr) {
    auto it = worlds_.find(world);
    if (it != worlds_.end()) return &it->second;
  }
  kernel_.reporter().Raise(
      CheckId::kUnknownWorld,
      std::string(op) + " was given " + Hex(world) + ", which is no world this command was handed");
  return nullptr;
}

// Makes no check itself: the caller must have done so. Address, pixel pointer and depth are kept
// together, so a world struct later pointed at other pixels no longer counts as checked.
void CommandLedger::SourceChecked(const PF_EffectWorld& world, Depth depth, const BoxSums* sums,
                                  const BlockMeans* means) {
  checked_source_sums_ = sums;
  checked_source_ = &world;
  checked_source_data_ = world.data;
  checked_source_depth_ = depth;
  source_lookup_.Prepare(world, depth, sums, means);
}

PF_Handle CommandLedger::HandleMade(std::size_t size) {
  return kernel_.handles().New(size, serial_);
}

void* CommandLedger::HandleLocked(PF_Handle handle) {
  void* block = kernel_.handles().Lock(handle);
  // Only a lock that gave a block is counted, so the audit does not blame the command for one it
  // never got.
  if (block != nullptr) ++locks_[handle];
  return block;
}

void CommandLedger::LockRefused(PF_Handle handle) { ++refused_locks_[handle]; }

void CommandLedger::HandleUnlocked(PF_Handle handle) {
  HandleTable& handles = kernel_.handles();
  // A refusal is used up only while the table counts no lock, so a real lock is given back first.
  // With one granted and one refused lock, the first unlock takes the table's count from 1 to 0
  // and the second consumes the refusal.
  auto refused = refused_locks_.find(handle);
  if (refused != refused_locks_.end() && handles.IsLive(handle) && handles.LockCount(handle) == 0) {
    if (--refused->second == 0) refused_locks_.erase(refused);
    return;
  }
  // The tally may go below zero: unlocking what an earlier command locked gives -1, which the
  // audit skips.
  if (handles.Unlock(handle)) --locks_[handle];
}

void CommandLedger::HandleDisposed(PF_Handle handle) {
  kernel_.handles().Dispose(handle);
  locks_.erase(handle);
}

const void* CommandLedger::ReferenceObtained(ReferenceKind kind, const Instance* instance,
                                             PF_ParamIndex index) {
  return kernel_.aegp().NewReference(kind, instance, index, serial_);
}

void CommandLedger::ReferenceGivenBack(const void* token) { kernel_.aegp().Dispose(token); }

void CommandLedger::Audit(const std::function<HandleRole(PF_Handle)>& role_of) {
  const char* name = CommandName(command_.cmd);
  AuditSuites(name);
  AuditParams(name);
  AuditReferences(name);
  kernel_.handles().CheckGuards();
  AuditHandles(name, role_of);
}

void CommandLedger::AuditSuites(const char* name) {
  for (const auto& [suite, held] : suites_held_) {
    if (held <= 0) continue;
    kernel_.reporter().Raise(CheckId::kSuiteKept, "\"" + suite.first + "\" version " +
                                                      std::to_string(suite.second) +
                                                      " was acquired " + std::to_string(held) +
                                                      " more times than released in " + name);
  }
}

void CommandLedger::AuditParams(const char* name) {
  for (const auto& [def, out] : params_out_) {
    if (out == 0) continue;
    kernel_.reporter().Raise(
        CheckId::kParamNotCheckedIn,
        "the parameter checked out into " + Hex(def) + " in " + name + " was not checked in");
  }
}

void CommandLedger::AuditReferences(const char* name) {
  for (const auto& [token, reference] : kernel_.aegp().LiveMadeBy(serial_)) {
    const bool effect = reference.kind == ReferenceKind::kEffect;
    kernel_.reporter().Raise(
        CheckId::kReferenceKept,
        std::string("the ") + ReferenceKindName(reference.kind) + " reference " + Hex(token) +
            (effect ? std::string() : " (parameter " + std::to_string(reference.index) + ")") +
            " obtained during " + name + " was not disposed of with " +
            (effect ? "AEGP_DisposeEffect" : "AEGP_DisposeStream"));
  }
}

void CommandLedger::AuditHandles(const char* name,
                                 const std::function<HandleRole(PF_Handle)>& role_of) {
  HandleTable& handles = kernel_.handles();
  for (PF_Handle handle : handles.LiveMadeBy(serial_)) {
    if (role_of(handle) != HandleRole::kNone) continue;
    kernel_.reporter().Raise(CheckId::kHandleLeaked,
                             "handle " + Hex(handle) + " (" + std::to_string(handles.Size(handle)) +
                                 " bytes) made during " + name +
                                 " is leaked: nothing holds it after the command");
  }
  // Covers locks taken in this command, whichever command made the handle. locks_ is not told of a
  // disposal made straight through the table, hence the IsLive test before the role is asked for.
  for (const auto& [handle, locks] : locks_) {
    if (locks <= 0 || !handles.IsLive(handle)) continue;
    const HandleRole role = role_of(handle);
    if (MayStayLocked(role)) continue;
    kernel_.reporter().Raise(CheckId::kHandleLeftLocked,
                             std::string("the ") + RoleName(role) + " handle " + Hex(handle) +
                                 " was left locked at the end of " + name + ", which locked it");
  }
}

}  // namespace headless
