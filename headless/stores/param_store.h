// The parameters the effect declared (the host's copies of its definitions) and, per instance,
// their values over time: a value holds from the time it is set until the next one.
#pragma once

#include <map>
#include <vector>

#include "hostapi/host_api.h"

namespace headless {

class ParamDefinitions {
 public:
  ParamDefinitions();  // the input layer at index 0
  // index -1 appends; any other index must be the next free one.
  bool Add(PF_ParamIndex index, const PF_ParamDef& def);
  void Reset();
  int Count() const { return static_cast<int>(defs_.size()); }
  const PF_ParamDef& At(int index) const { return defs_.at(static_cast<std::size_t>(index)); }

 private:
  std::vector<PF_ParamDef> defs_;
};

class ParamValues {
 public:
  // The value field is the first member of every value-carrying union member.
  void Set(int index, A_long value, A_long from_time = INT32_MIN);
  void Clear() { keys_.clear(); }
  // The value in effect at time, or fallback when none was set.
  A_long At(int index, A_long time, A_long fallback) const;
  const std::map<int, std::map<A_long, A_long>>& keys() const { return keys_; }

 private:
  std::map<int, std::map<A_long, A_long>> keys_;
};

// The definition of index with the value it has at time; the input layer's world stays empty.
PF_ParamDef ParamAt(const ParamDefinitions& defs, const ParamValues& values, int index,
                    A_long time);

}  // namespace headless
