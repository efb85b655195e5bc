#include "params/update_parameter_ui.h"

#include <iterator>

#include "host/aegp_references.h"
#include "host/pending_handle.h"
#include "lifecycle/global_record.h"
#include "lifecycle/param_state_snapshot.h"
#include "params/param_ids.h"

namespace velm {
namespace {

// The controls whose visibility follows "Mode", in the order their streams are taken.
struct ModeDependentControl {
  PF_ParamIndex index;
  bool hidden_in_current_mode;
};
constexpr ModeDependentControl kModeDependentControls[] = {
    {PARAM_START, true}, {PARAM_END, true}, {PARAM_PER, false}};
constexpr int kModeDependentCount = static_cast<int>(std::size(kModeDependentControls));

// The record behind the global handle, or null when global setup left none.
GlobalRecord* GlobalRecordOf(const PF_InData* in_data) {
  if (in_data->global_data == nullptr) return nullptr;
  return static_cast<GlobalRecord*>(*in_data->global_data);
}

bool ModeIsCurrent(const PF_InData* in_data, PF_ParamDef* params[]) {
  if (params == nullptr || in_data->num_params <= PARAM_MODE) return false;
  const PF_ParamDef* mode = params[PARAM_MODE];
  return mode != nullptr && mode->u.pd.value == MODE_CURRENT;
}

PF_Err UpdateVisibility(SuiteCache& suites, const PF_InData* in_data, AEGP_PluginID plugin_id,
                        bool current_mode, EffectReference& effect,
                        StreamReference (&streams)[kModeDependentCount]) {
  PF_Err err = effect.Obtain(plugin_id, in_data->effect_ref);
  for (int i = 0; i < kModeDependentCount && err == PF_Err_NONE; ++i) {
    err = streams[i].Obtain(plugin_id, effect.get(), kModeDependentControls[i].index);
  }
  for (int i = 0; i < kModeDependentCount && err == PF_Err_NONE; ++i) {
    const bool hide = current_mode == kModeDependentControls[i].hidden_in_current_mode;
    err = suites.Get<AEGP_DynamicStreamSuite2>().AEGP_SetDynamicStreamFlag(
        streams[i].get(), AEGP_DynStreamFlag_HIDDEN, false, hide);
  }
  return err;
}

// The sequence block, when it is a full snapshot the host can compare against; null for the
// one-byte initial form and when there is no sequence data.
const PF_State* ComparableSnapshot(SuiteCache& suites, const PF_InData* in_data) {
  PF_Handle sequence = in_data->sequence_data;
  if (sequence == nullptr || *sequence == nullptr) return nullptr;
  if (!HoldsSnapshot(suites.Get<PF_HandleSuite>().host_get_handle_size(sequence))) return nullptr;
  return static_cast<const PF_State*>(*sequence);
}

PF_Err TrackChanges(SuiteCache& suites, PF_InData* in_data, PF_OutData* out_data, bool ready,
                    PendingHandle& fresh) {
  PF_Err err = PF_Err_NONE;
  A_Boolean changed = false;
  if (const PF_State* stored = ComparableSnapshot(suites, in_data)) {
    err = suites.Get<PF_ParamUtilsSuite>().PF_HasParamChanged(
        in_data->effect_ref, stored, PF_ParamIndex_CHECK_ALL_EXCEPT_LAYER_PARAMS, &changed);
  } else {
    // Nothing the host could compare with: whatever the state is, it is new to this instance.
    changed = true;
  }

  if (changed || !ready) {
    fresh.Hold(in_data->utils->host_new_handle(kSnapshotSize));
    void* block = fresh.get() != nullptr ? *fresh.get() : nullptr;
    if (block != nullptr) {
      if (err == PF_Err_NONE) {
        err = suites.Get<PF_ParamUtilsSuite>().PF_GetCurrentState(in_data->effect_ref,
                                                                  static_cast<PF_State*>(block));
      }
      if (err == PF_Err_NONE) {
        if (in_data->sequence_data != nullptr) {
          suites.Get<PF_HandleSuite>().host_dispose_handle(in_data->sequence_data);
        }
        out_data->sequence_data = in_data->sequence_data = fresh.Keep();
      }
    }
  }

  if (err != PF_Err_NONE) {
    in_data->utils->ansi.calls.strcpy(out_data->return_msg, kTrackingErrorText);
    out_data->out_flags = PF_OutFlag_DISPLAY_ERROR_MESSAGE;
  }
  return err;
}

}  // namespace

PF_Err UpdateParameterUI(PF_InData* in_data, PF_OutData* out_data, PF_ParamDef* params[],
                         PF_LayerDef* /*output*/, void* /*extra*/) {
  SuiteCache suites(in_data->pica_basicP);
  GlobalRecord* global = GlobalRecordOf(in_data);
  // Without a global record there is no plug-in id to pass and no pass has set ready.
  const AEGP_PluginID plugin_id = global != nullptr ? global->plugin_id : 0;
  const bool ready = global != nullptr && global->ready != 0;
  const bool current_mode = ModeIsCurrent(in_data, params);

  // Declared after the cache: whatever is still held on the way out is given back while the
  // suites are.
  EffectReference effect(suites);
  StreamReference streams[kModeDependentCount] = {StreamReference(suites), StreamReference(suites),
                                                  StreamReference(suites)};
  PendingHandle fresh(suites);

  PF_Err err = UpdateVisibility(suites, in_data, plugin_id, current_mode, effect, streams);
  if (err == PF_Err_NONE) err = TrackChanges(suites, in_data, out_data, ready, fresh);
  if (err == PF_Err_NONE && global != nullptr) global->ready = 1;

  if (err == PF_Err_NONE && effect.held()) err = effect.Release();
  for (StreamReference& stream : streams) {
    if (err == PF_Err_NONE && stream.held()) err = stream.Release();
  }
  out_data->out_flags |= PF_OutFlag_REFRESH_UI;
  return err;
}

}  // namespace velm
