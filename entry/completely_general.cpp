#include "entry/completely_general.h"

#include "host/suite_cache.h"

namespace velm {
namespace {

constexpr int kReturnMsgChars = sizeof(PF_OutData::return_msg) - 1;

// True when text ends within the characters that return_msg can hold; reads no further.
bool FitsReturnMsg(const char* text) {
  for (int i = 0; i <= kReturnMsgChars; ++i) {
    if (text[i] == '\0') return true;
  }
  return false;
}

}  // namespace

PF_Err CompletelyGeneral(PF_InData* in_data, PF_OutData* out_data, PF_ParamDef* /*params*/[],
                         PF_LayerDef* /*output*/, void* extra) {
  SuiteCache suites(in_data->pica_basicP);
  const auto& ansi = suites.Get<PF_ANSISuite1>();
  const char* text = extra != nullptr ? static_cast<const char*>(extra) : "";
  // The precision bound keeps a long text inside return_msg.
  ansi.sprintf(out_data->return_msg, FitsReturnMsg(text) ? "%s" : "%.255s", text);
  return PF_Err_NONE;
}

}  // namespace velm
