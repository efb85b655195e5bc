/*
 * Describes the effect's five controls to the host, one add_param call each. A single PF_ParamDef
 * is cleared by Begin, filled through the union member that matches its type, and sent before it
 * is reused. The first add_param that fails ends setup with its error, before num_params is
 * written.
 */
#include "params/params_setup.h"

#include <cstring>

#include "params/param_ids.h"

namespace velm {
namespace {

void Begin(PF_InData* in_data, PF_ParamDef& def, PF_ParamType type, const char* name,
           PF_ParamIndex index) {
  // One def serves every control, so without this the popup's bytes would linger in the value
  // strings of "Start".
  std::memset(&def, 0, sizeof def);
  def.param_type = type;
  in_data->utils->ansi.calls.strcpy(def.name, name);
  def.uu.id = index;
}

void SetIntSlider(PF_SliderDef& sd, const IntSliderSpec& slider) {
  sd.valid_min = slider.valid_min;
  sd.valid_max = slider.valid_max;
  sd.slider_min = slider.slider_min;
  sd.slider_max = slider.slider_max;
  sd.dephault = slider.dephault;
  sd.value = slider.dephault;
}

// Bounds are 16.16 fixed point: 100 percent is 100 * 0x10000 = 6553600.
void SetPercentSlider(PF_FixedSliderDef& fd, PF_Fixed dephault) {
  fd.valid_min = 0;
  fd.valid_max = kFixedHundred;
  fd.slider_min = 0;
  fd.slider_max = kFixedHundred;
  fd.dephault = dephault;
  fd.value = dephault;
  fd.precision = kPercentPrecision;
  fd.display_flags = PF_ValueDisplayFlag_PERCENT;
}

}  // namespace

PF_Err ParamsSetup(PF_InData* in_data, PF_OutData* out_data, PF_ParamDef* /*params*/[],
                   PF_LayerDef* /*output*/) {
  PF_ParamDef def;
  // The index -1 appends, so the calls must run in the order of the PARAM_ values.
  const auto add = [&]() { return in_data->inter.add_param(in_data->effect_ref, -1, &def); };

  Begin(in_data, def, PF_Param_SLIDER, kSplitName, PARAM_SPLIT);
  SetIntSlider(def.u.sd, kSplitSpec);
  if (PF_Err err = add()) return err;

  Begin(in_data, def, PF_Param_POPUP, kModeName, PARAM_MODE);
  def.u.pd.num_choices = kModeChoiceCount;
  def.u.pd.dephault = kModeDefault;
  def.u.pd.value = kModeDefault;
  def.u.pd.namesptr = kModeChoices;
  if (PF_Err err = add()) return err;

  Begin(in_data, def, PF_Param_FIX_SLIDER, kStartName, PARAM_START);
  SetPercentSlider(def.u.fd, kStartDefault);
  if (PF_Err err = add()) return err;

  Begin(in_data, def, PF_Param_FIX_SLIDER, kEndName, PARAM_END);
  SetPercentSlider(def.u.fd, kEndDefault);
  if (PF_Err err = add()) return err;

  Begin(in_data, def, PF_Param_SLIDER, kPerName, PARAM_PER);
  SetIntSlider(def.u.sd, kPerSpec);
  if (PF_Err err = add()) return err;

  // Five added controls plus the input layer at index 0, which is not added here, make 6.
  out_data->num_params = PARAM_COUNT;
  return PF_Err_NONE;
}

}  // namespace velm
