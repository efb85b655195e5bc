// References to an effect and to its parameter streams, got from the host's AEGP suites. A
// reference is given back by Release, whose result the caller keeps; one still held when the
// guard goes out of scope (a step failed, or a missing suite ended the command) is disposed of
// then, its result ignored.
#pragma once

#include "host/suite_cache.h"

namespace velm {

// Kind says how a reference is obtained and disposed of: its handle type, the suite that
// disposes of it, and the two calls.
template <typename Kind>
class AegpReference {
 public:
  using Handle = typename Kind::Handle;

  explicit AegpReference(SuiteCache& suites) : suites_(suites) {}
  ~AegpReference() {
    if (ref_ == nullptr) return;
    if (const auto* suite = suites_.TryGet<typename Kind::DisposeSuite>()) {
      Kind::Dispose(*suite, ref_);
    }
  }
  AegpReference(const AegpReference&) = delete;
  AegpReference& operator=(const AegpReference&) = delete;

  // Kind::Obtain with args; the reference is held only when the host returned 0.
  template <typename... Args>
  PF_Err Obtain(Args... args) {
    Handle ref = nullptr;
    const PF_Err err = Kind::Obtain(suites_, args..., &ref);
    if (err == PF_Err_NONE) ref_ = ref;
    return err;
  }
  // Kind::Dispose; the reference counts as given back whatever the host answers.
  PF_Err Release() {
    const auto& suite = suites_.Get<typename Kind::DisposeSuite>();
    Handle ref = ref_;
    ref_ = nullptr;
    return Kind::Dispose(suite, ref);
  }
  bool held() const { return ref_ != nullptr; }
  Handle get() const { return ref_; }

 private:
  SuiteCache& suites_;
  Handle ref_ = nullptr;
};

// AEGP_GetNewEffectForEffect and AEGP_DisposeEffect.
struct EffectKind {
  using Handle = AEGP_EffectRefH;
  using DisposeSuite = AEGP_EffectSuite2;
  static PF_Err Obtain(SuiteCache& suites, AEGP_PluginID plugin_id, PF_ProgPtr effect_ref,
                       Handle* ref);
  static PF_Err Dispose(const DisposeSuite& suite, Handle ref);
};

// AEGP_GetNewEffectStreamByIndex and AEGP_DisposeStream.
struct StreamKind {
  using Handle = AEGP_StreamRefH;
  using DisposeSuite = AEGP_StreamSuite7;
  static PF_Err Obtain(SuiteCache& suites, AEGP_PluginID plugin_id, AEGP_EffectRefH effect,
                       PF_ParamIndex index, Handle* ref);
  static PF_Err Dispose(const DisposeSuite& suite, Handle ref);
};

using EffectReference = AegpReference<EffectKind>;
using StreamReference = AegpReference<StreamKind>;

}  // namespace velm
