/*
 * Keeps three independent tables under one mutex: plug-in names by id, references by token, and
 * stream flags by instance and parameter. A reference starts in NewReference, is looked up with
 * Find and ends with Dispose, which only marks it, so a token stays recognisable afterwards.
 * Lookups return copies, so callers hold nothing that a later change could invalidate.
 */
#include "headless/stores/aegp_registry.h"

namespace headless {

AEGP_PluginID AegpRegistry::Register(const std::string& name) {
  std::lock_guard<std::mutex> lock(mutex_);
  // Names are not compared: registering the same name twice gives two ids, first 1001, then 1002.
  const AEGP_PluginID id = next_id_++;
  registered_[id] = name;
  return id;
}

bool AegpRegistry::IsRegistered(AEGP_PluginID id) const {
  std::lock_guard<std::mutex> lock(mutex_);
  return registered_.count(id) != 0;
}

std::optional<std::string> AegpRegistry::NameOf(AEGP_PluginID id) const {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = registered_.find(id);
  if (it == registered_.end()) return std::nullopt;
  return it->second;
}

const void* AegpRegistry::NewReference(ReferenceKind kind, const Instance* instance,
                                       PF_ParamIndex index, std::uint64_t made_by) {
  auto record = std::make_unique<AegpReference>();
  record->kind = kind;
  record->instance = instance;
  record->index = index;
  record->made_by = made_by;
  // The record is owned through a unique_ptr, so its address survives the move into the map.
  // Records are not erased on disposal, which also keeps a later reference from getting the same
  // address as an old token.
  const void* token = record.get();
  std::lock_guard<std::mutex> lock(mutex_);
  references_.emplace(token, std::move(record));
  return token;
}

std::optional<AegpReference> AegpRegistry::Find(const void* token) const {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = references_.find(token);
  if (it == references_.end()) return std::nullopt;
  return *it->second;
}

bool AegpRegistry::Dispose(const void* token) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = references_.find(token);
  if (it == references_.end() || it->second->disposed) return false;
  it->second->disposed = true;
  return true;
}

std::vector<std::pair<const void*, AegpReference>> AegpRegistry::LiveMadeBy(
    std::uint64_t made_by) const {
  std::lock_guard<std::mutex> lock(mutex_);
  std::vector<std::pair<const void*, AegpReference>> live;
  // The map is ordered by token address, so the result is not in order of creation.
  for (const auto& [token, record] : references_) {
    if (!record->disposed && record->made_by == made_by) live.emplace_back(token, *record);
  }
  return live;
}

int AegpRegistry::LiveCount() const {
  std::lock_guard<std::mutex> lock(mutex_);
  int live = 0;
  for (const auto& entry : references_) live += entry.second->disposed ? 0 : 1;
  return live;
}

void AegpRegistry::SetStreamFlag(const Instance* instance, PF_ParamIndex index,
                                 AEGP_DynStreamFlags flag, bool set) {
  std::lock_guard<std::mutex> lock(mutex_);
  // A pair seen for the first time starts with flags 0. Setting 2 on 1 gives 3, and clearing 1
  // from 3 leaves 2.
  AEGP_DynStreamFlags& flags = stream_flags_[{instance, index}];
  flags = set ? (flags | flag) : (flags & ~flag);
}

AEGP_DynStreamFlags AegpRegistry::StreamFlags(const Instance& instance, PF_ParamIndex index) const {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = stream_flags_.find({&instance, index});
  return it == stream_flags_.end() ? 0 : it->second;
}

bool AegpRegistry::Hidden(const Instance& instance, PF_ParamIndex index) const {
  // StreamFlags takes the lock itself; taking mutex_ here too would deadlock, since it is not
  // recursive.
  return (StreamFlags(instance, index) & AEGP_DynStreamFlag_HIDDEN) != 0;
}

const char* ReferenceKindName(ReferenceKind kind) {
  return kind == ReferenceKind::kEffect ? "effect" : "stream";
}

}  // namespace headless
