#include "host/aegp_references.h"

namespace velm {

EffectReference::~EffectReference() {
  if (ref_ == nullptr) return;
  if (const AEGP_EffectSuite2* effects = suites_.TryGet<AEGP_EffectSuite2>()) {
    effects->AEGP_DisposeEffect(ref_);
  }
}

PF_Err EffectReference::Obtain(AEGP_PluginID plugin_id, PF_ProgPtr effect_ref) {
  AEGP_EffectRefH ref = nullptr;
  const PF_Err err =
      suites_.Get<AEGP_PFInterfaceSuite1>().AEGP_GetNewEffectForEffect(plugin_id, effect_ref, &ref);
  if (err == PF_Err_NONE) ref_ = ref;
  return err;
}

PF_Err EffectReference::Release() {
  const AEGP_EffectSuite2& effects = suites_.Get<AEGP_EffectSuite2>();
  AEGP_EffectRefH ref = ref_;
  ref_ = nullptr;
  return effects.AEGP_DisposeEffect(ref);
}

StreamReference::~StreamReference() {
  if (ref_ == nullptr) return;
  if (const AEGP_StreamSuite7* streams = suites_.TryGet<AEGP_StreamSuite7>()) {
    streams->AEGP_DisposeStream(ref_);
  }
}

PF_Err StreamReference::Obtain(AEGP_PluginID plugin_id, AEGP_EffectRefH effect,
                               PF_ParamIndex index) {
  AEGP_StreamRefH ref = nullptr;
  const PF_Err err = suites_.Get<AEGP_StreamSuite7>().AEGP_GetNewEffectStreamByIndex(
      plugin_id, effect, index, &ref);
  if (err == PF_Err_NONE) ref_ = ref;
  return err;
}

PF_Err StreamReference::Release() {
  const AEGP_StreamSuite7& streams = suites_.Get<AEGP_StreamSuite7>();
  AEGP_StreamRefH ref = ref_;
  ref_ = nullptr;
  return streams.AEGP_DisposeStream(ref);
}

}  // namespace velm
