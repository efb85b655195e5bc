// References to an effect and to its parameter streams, got from the host's AEGP suites. A
// reference is given back by Release, whose result the caller keeps; one still held when the
// guard goes out of scope (a step failed, or a missing suite ended the command) is disposed of
// then, its result ignored.
#pragma once

#include "host/suite_cache.h"

namespace velm {

class EffectReference {
 public:
  explicit EffectReference(SuiteCache& suites) : suites_(suites) {}
  ~EffectReference();
  EffectReference(const EffectReference&) = delete;
  EffectReference& operator=(const EffectReference&) = delete;

  // AEGP_GetNewEffectForEffect; the reference is held only when the host returned 0.
  PF_Err Obtain(AEGP_PluginID plugin_id, PF_ProgPtr effect_ref);
  // AEGP_DisposeEffect; the reference counts as given back whatever the host answers.
  PF_Err Release();
  bool held() const { return ref_ != nullptr; }
  AEGP_EffectRefH get() const { return ref_; }

 private:
  SuiteCache& suites_;
  AEGP_EffectRefH ref_ = nullptr;
};

class StreamReference {
 public:
  explicit StreamReference(SuiteCache& suites) : suites_(suites) {}
  ~StreamReference();
  StreamReference(const StreamReference&) = delete;
  StreamReference& operator=(const StreamReference&) = delete;

  // AEGP_GetNewEffectStreamByIndex; the reference is held only when the host returned 0.
  PF_Err Obtain(AEGP_PluginID plugin_id, AEGP_EffectRefH effect, PF_ParamIndex index);
  // AEGP_DisposeStream; the reference counts as given back whatever the host answers.
  PF_Err Release();
  bool held() const { return ref_ != nullptr; }
  AEGP_StreamRefH get() const { return ref_; }

 private:
  SuiteCache& suites_;
  AEGP_StreamRefH ref_ = nullptr;
};

}  // namespace velm
