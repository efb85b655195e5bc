// The host's only way in: one handler per command, and the one place where a thrown code
// becomes the command's result.
#include "entry/about.h"
#include "entry/completely_general.h"
#include "entry/export.h"
#include "lifecycle/global_setup.h"
#include "lifecycle/sequence_setup.h"
#include "params/params_setup.h"
#include "params/update_parameter_ui.h"
#include "render/pre_render.h"
#include "render/smart_render.h"

namespace velm {
namespace {

PF_Err Dispatch(PF_Cmd cmd, PF_InData* in_data, PF_OutData* out_data, PF_ParamDef* params[],
                PF_LayerDef* output, void* extra) {
  switch (cmd) {
    case PF_Cmd_ABOUT: return About(in_data, out_data, params, output);
    case PF_Cmd_GLOBAL_SETUP: return GlobalSetup(in_data, out_data, params, output);
    case PF_Cmd_PARAMS_SETUP: return ParamsSetup(in_data, out_data, params, output);
    case PF_Cmd_SEQUENCE_SETUP:
    case PF_Cmd_SEQUENCE_RESETUP: return SequenceSetup(in_data, out_data);
    case PF_Cmd_SEQUENCE_SETDOWN: return SequenceSetdown(in_data, out_data);
    case PF_Cmd_USER_CHANGED_PARAM:
    case PF_Cmd_UPDATE_PARAMS_UI:
      return UpdateParameterUI(in_data, out_data, params, output, extra);
    case PF_Cmd_COMPLETELY_GENERAL:
      return CompletelyGeneral(in_data, out_data, params, output, extra);
    case PF_Cmd_SMART_PRE_RENDER:
      return PreRender(in_data, out_data, static_cast<PF_PreRenderExtra*>(extra));
    case PF_Cmd_SMART_RENDER:
      return SmartRender(in_data, out_data, static_cast<PF_SmartRenderExtra*>(extra));
    default: return PF_Err_NONE;
  }
}

}  // namespace
}  // namespace velm

VELM_EXPORT PF_Err EntryPointFunc(PF_Cmd cmd, PF_InData* in_data, PF_OutData* out_data,
                                  PF_ParamDef* params[], PF_LayerDef* output,
                                  void* extra) noexcept {
  PF_Err result = PF_Err_NONE;
  try {
    result = velm::Dispatch(cmd, in_data, out_data, params, output, extra);
  } catch (PF_Err thrown) {
    result = thrown;
  } catch (...) {
    // Nothing in the effect throws anything else; should the runtime ever do so, the host
    // still gets an error code instead of an exception.
    result = PF_Err_INTERNAL_STRUCT_DAMAGED;
  }
  return result;
}
