// The bookkeeping of one command: what the plug-in acquired, checked out, made, locked and
// obtained while it ran, kept behind named operations that the services call, and the audit of
// what it left behind when the command returns. The running command's ledger is reached through
// the thread (CurrentLedger); its address is the command's effect_ref.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "headless/box_lookup.h"
#include "headless/kernel/command.h"
#include "headless/kernel/kernel.h"

namespace headless {

// What the host does with a handle that outlives the command, which decides whether the command
// may leave it locked.
enum class HandleRole { kNone, kGlobalData, kSequenceData, kPreRenderData };

class CommandLedger {
 public:
  CommandLedger(Kernel& kernel, Command& command, std::uint64_t serial);
  CommandLedger(const CommandLedger&) = delete;
  CommandLedger& operator=(const CommandLedger&) = delete;

  Kernel& kernel() { return kernel_; }
  Command& command() { return command_; }
  PF_Cmd cmd() const { return command_.cmd; }
  Instance* instance() { return command_.instance; }
  SmartRenderRequest* smart() { return command_.smart; }
  PF_ProgPtr effect_ref() { return reinterpret_cast<PF_ProgPtr>(this); }

  // Suites.
  void SuiteAcquired(const std::string& name, A_long version);
  // False, after raising the check, when the command holds no such suite.
  bool SuiteReleased(const std::string& name, A_long version);

  // Parameters. A layer checkout hands the frame's world to the command, kept alive until the
  // matching check-in; a refused checkout may be checked in once.
  void ParamCheckedOut(const PF_ParamDef* def);
  void LayerCheckedOut(PF_ParamDef* def, std::shared_ptr<const OwnedWorld> frame);
  void CheckoutRefused(const PF_ParamDef* def);
  // False, after raising the check, when def holds nothing to check in.
  bool ParamCheckedIn(PF_ParamDef* def);

  // Worlds handed to the command; FindWorld raises the check, naming op, for any other.
  void WorldHanded(const PF_EffectWorld* world, HandedWorld handed);
  const HandedWorld* FindWorld(const PF_EffectWorld* world, const char* op);
  // The sampling source last checked for depth, so that a sampler need not check it again.
  bool IsCheckedSource(const PF_EffectWorld& world, Depth depth) const {
    return &world == checked_source_ && world.data == checked_source_data_ &&
           depth == checked_source_depth_;
  }
  void SourceChecked(const PF_EffectWorld& world, Depth depth, const BoxSums* sums = nullptr,
                     const BlockMeans* means = nullptr);
  // The box sums of the source checked last, if it has them, and their lookup.
  const BoxSums* checked_source_sums() const { return checked_source_sums_; }
  BoxLookup& source_lookup() { return source_lookup_; }

  // Handles, through the kernel's table. The unlock of a handle whose lock was refused is
  // accepted once, as a plug-in unlocks what it tried to lock whatever the lock returned.
  PF_Handle HandleMade(std::size_t size);
  void* HandleLocked(PF_Handle handle);
  void LockRefused(PF_Handle handle);
  void HandleUnlocked(PF_Handle handle);
  void HandleDisposed(PF_Handle handle);

  // AEGP references, through the kernel's registry.
  const void* ReferenceObtained(ReferenceKind kind, const Instance* instance, PF_ParamIndex index);
  void ReferenceGivenBack(const void* token);

  // The end of the command: reports what it left behind. role_of tells what the host keeps each
  // live handle as, after it has taken the command's out_data.
  void Audit(const std::function<HandleRole(PF_Handle)>& role_of);

 private:
  void AuditSuites(const char* name);
  void AuditParams(const char* name);
  void AuditReferences(const char* name);
  void AuditHandles(const char* name, const std::function<HandleRole(PF_Handle)>& role_of);

  Kernel& kernel_;
  Command& command_;
  std::uint64_t serial_;
  std::map<std::pair<std::string, A_long>, int> suites_held_;
  std::map<const PF_ParamDef*, int> params_out_;
  // The layer frames checked out into each definition, kept alive until checked in.
  std::map<const PF_ParamDef*, std::vector<std::shared_ptr<const OwnedWorld>>> layers_out_;
  std::map<const PF_ParamDef*, int> refused_checkouts_;
  // Every world handed out in this command; the layer's world is known by its address inside the
  // definition it was checked out into, while it is checked out.
  std::map<const PF_EffectWorld*, HandedWorld> worlds_;
  // Locks taken less locks given back in this command, per handle.
  std::map<PF_Handle, int> locks_;
  std::map<PF_Handle, int> refused_locks_;
  const PF_EffectWorld* checked_source_ = nullptr;
  const void* checked_source_data_ = nullptr;
  Depth checked_source_depth_ = Depth::k8;
  const BoxSums* checked_source_sums_ = nullptr;
  BoxLookup source_lookup_;
};

namespace detail {
// Defined here so that the per-pixel services read it directly rather than through a call. The
// headless host is linked into executables only, so the thread's pointer sits at a fixed offset
// from its thread pointer: without the model said here, the compiler plans each read as a call to
// the TLS resolver, and the sampling thunks save and restore five registers around a call that
// the linker then removes.
inline thread_local CommandLedger* t_current_ledger [[gnu::tls_model("initial-exec")]] = nullptr;
}  // namespace detail

// The ledger of the command running on this thread, or null outside EntryPointFunc.
inline CommandLedger* CurrentLedger() { return detail::t_current_ledger; }

// Makes ledger the thread's current one for the lifetime of the guard.
class CurrentLedgerScope {
 public:
  explicit CurrentLedgerScope(CommandLedger* ledger);
  ~CurrentLedgerScope();
  CurrentLedgerScope(const CurrentLedgerScope&) = delete;
  CurrentLedgerScope& operator=(const CurrentLedgerScope&) = delete;

 private:
  CommandLedger* previous_;
};

}  // namespace headless
