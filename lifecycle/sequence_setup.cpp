/*
 * Gives an effect instance its sequence data and takes it away again. Setup frees any old block
 * through setdown, then passes a fresh one-byte block to the host through out_data. At 1 byte
 * against a snapshot's 16, that block makes the next change tracking treat the parameters as
 * changed.
 */
#include "lifecycle/sequence_setup.h"

#include "host/pending_handle.h"
#include "lifecycle/param_state_snapshot.h"

namespace velm {

PF_Err SequenceSetdown(PF_InData* in_data, PF_OutData* /*out_data*/) {
  if (in_data->sequence_data == nullptr) return PF_Err_NONE;
  SuiteCache suites(in_data->pica_basicP);
  suites.Get<PF_HandleSuite>().host_dispose_handle(in_data->sequence_data);
  return PF_Err_NONE;
}

PF_Err SequenceSetup(PF_InData* in_data, PF_OutData* out_data) {
  SuiteCache suites(in_data->pica_basicP);
  const PF_Err err = SequenceSetdown(in_data, out_data);
  // At resetup the handle passed in is gone now; the host must not keep it, whatever follows.
  if (in_data->sequence_data != nullptr) out_data->sequence_data = nullptr;

  const PF_HandleSuite& handles = suites.Get<PF_HandleSuite>();
  PendingHandle fresh(suites, handles.host_new_handle(kInitialSnapshotSize));
  if (fresh.get() == nullptr) return PF_Err_OUT_OF_MEMORY;
  auto* block = static_cast<A_u_char*>(handles.host_lock_handle(fresh.get()));
  if (block == nullptr) return err;

  *block = kInitialSnapshotByte;
  out_data->sequence_data = fresh.Keep();
  // Keep has given up ownership by now, so the handle is reached through out_data.
  handles.host_unlock_handle(out_data->sequence_data);
  return err;
}

}  // namespace velm
