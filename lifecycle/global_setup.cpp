#include "lifecycle/global_setup.h"

#include "host/pending_handle.h"
#include "identity/effect_info.h"
#include "lifecycle/global_record.h"

namespace velm {
namespace {

// Brackets the writing of the new record. The unlock is made on the way out even when the lock
// gave no block: every lock call is paired with an unlock.
class RecordLock {
 public:
  RecordLock(const PF_HandleSuite& handles, PF_Handle handle)
      : handles_(handles),
        handle_(handle),
        record_(static_cast<GlobalRecord*>(handles.host_lock_handle(handle))) {}
  ~RecordLock() { handles_.host_unlock_handle(handle_); }
  RecordLock(const RecordLock&) = delete;
  RecordLock& operator=(const RecordLock&) = delete;

  GlobalRecord* record() const { return record_; }

 private:
  const PF_HandleSuite& handles_;
  PF_Handle handle_;
  GlobalRecord* record_;
};

}  // namespace

PF_Err GlobalSetup(PF_InData* in_data, PF_OutData* out_data, PF_ParamDef* /*params*/[],
                   PF_LayerDef* /*output*/) {
  SuiteCache suites(in_data->pica_basicP);
  out_data->my_version = kEffectVersion;
  out_data->out_flags |= kGlobalOutFlags;
  out_data->out_flags2 |= kGlobalOutFlags2;

  const PF_HandleSuite& handles = suites.Get<PF_HandleSuite>();
  // Declared after the cache, so that a handle not handed over is disposed of while the
  // handle suite is still held.
  PendingHandle global(suites, handles.host_new_handle(sizeof(GlobalRecord)));
  if (global.get() == nullptr) return PF_Err_INTERNAL_STRUCT_DAMAGED;

  PF_Err err = PF_Err_NONE;
  RecordLock lock(handles, global.get());
  if (GlobalRecord* record = lock.record()) {
    record->ready = 1;
    err = suites.Get<AEGP_UtilitySuite7>().AEGP_RegisterWithAEGP(nullptr, kAegpRegistrationName,
                                                                 &record->plugin_id);
    if (err == PF_Err_NONE) out_data->global_data = global.Keep();
  }
  return err;
}

}  // namespace velm
