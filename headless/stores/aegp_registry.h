// What the host's AEGP side keeps: the plug-ins registered with it, every effect and stream
// reference it handed out (each counted until it is disposed of), and each instance's dynamic
// stream flags, which is what the user sees of the effect's controls.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "hostapi/host_api.h"

namespace headless {

struct Instance;

enum class ReferenceKind { kEffect, kStream };

struct AegpReference {
  ReferenceKind kind = ReferenceKind::kEffect;
  const Instance* instance = nullptr;
  PF_ParamIndex index = -1;   // the parameter of a stream; -1 for an effect
  std::uint64_t made_by = 0;  // the serial of the command that obtained it
  bool disposed = false;
};

class AegpRegistry {
 public:
  // Ids are handed out from kFirstPluginId on, one per registration.
  static constexpr AEGP_PluginID kFirstPluginId = 1001;

  AEGP_PluginID Register(const std::string& name);
  bool IsRegistered(AEGP_PluginID id) const;
  // The name registered under id, or nullopt.
  std::optional<std::string> NameOf(AEGP_PluginID id) const;

  // A new reference; its address is the token the plug-in holds.
  const void* NewReference(ReferenceKind kind, const Instance* instance, PF_ParamIndex index,
                           std::uint64_t made_by);
  // A copy of the record of a reference this host made (disposed or not), or nullopt.
  std::optional<AegpReference> Find(const void* token) const;
  // Marks a live reference disposed; false when it is unknown or already disposed.
  bool Dispose(const void* token);
  // References obtained during command made_by and not disposed of.
  std::vector<std::pair<const void*, AegpReference>> LiveMadeBy(std::uint64_t made_by) const;
  int LiveCount() const;

  void SetStreamFlag(const Instance* instance, PF_ParamIndex index, AEGP_DynStreamFlags flag,
                     bool set);
  AEGP_DynStreamFlags StreamFlags(const Instance& instance, PF_ParamIndex index) const;
  // Whether the user sees the parameter: its stream's AEGP_DynStreamFlag_HIDDEN.
  bool Hidden(const Instance& instance, PF_ParamIndex index) const;

 private:
  mutable std::mutex mutex_;
  std::map<AEGP_PluginID, std::string> registered_;
  AEGP_PluginID next_id_ = kFirstPluginId;
  std::map<const void*, std::unique_ptr<AegpReference>> references_;
  std::map<std::pair<const Instance*, PF_ParamIndex>, AEGP_DynStreamFlags> stream_flags_;
};

const char* ReferenceKindName(ReferenceKind kind);

}  // namespace headless
