/*
 * Stores the declared parameters with an input layer at index 0, and keeps each instance's values
 * as time-ordered keys. ParamAt joins the two by copying a definition and replacing its value.
 */
#include "headless/stores/param_store.h"

#include <cstring>

namespace headless {

ParamDefinitions::ParamDefinitions() { Reset(); }

void ParamDefinitions::Reset() {
  defs_.clear();
  PF_ParamDef layer{};
  layer.param_type = PF_Param_LAYER;
  std::strcpy(layer.name, "Input");
  defs_.push_back(layer);
}

bool ParamDefinitions::Add(PF_ParamIndex index, const PF_ParamDef& def) {
  if (index != -1 && index != Count()) return false;
  defs_.push_back(def);
  return true;
}

void ParamValues::Set(int index, A_long value, A_long from_time) {
  keys_[index][from_time] = value;
}

A_long ParamValues::At(int index, A_long time, A_long fallback) const {
  auto param = keys_.find(index);
  if (param == keys_.end()) return fallback;
  // Steps back from the first key later than time. With 5 set at 0 and 9 at 10, time 7 gives 5,
  // time 10 gives 9, and time -1 gives the fallback.
  auto key = param->second.upper_bound(time);
  if (key == param->second.begin()) return fallback;
  return std::prev(key)->second;
}

PF_ParamDef ParamAt(const ParamDefinitions& defs, const ParamValues& values, int index,
                    A_long time) {
  PF_ParamDef def = defs.At(index);
  if (def.param_type == PF_Param_LAYER) return def;
  A_long value = 0;
  std::memcpy(&value, &def.u, sizeof value);
  value = values.At(index, time, value);
  std::memcpy(&def.u, &value, sizeof value);
  return def;
}

}  // namespace headless
