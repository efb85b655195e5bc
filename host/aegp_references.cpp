/*
 * Supplies the host calls behind AegpReference. Each Obtain fetches its suite with Get, which
 * throws when the suite is missing; each Dispose is handed a suite already found, so the guard's
 * destructor can look it up with TryGet and never throw.
 */
#include "host/aegp_references.h"

namespace velm {

PF_Err EffectKind::Obtain(SuiteCache& suites, AEGP_PluginID plugin_id, PF_ProgPtr effect_ref,
                          Handle* ref) {
  return suites.Get<AEGP_PFInterfaceSuite1>().AEGP_GetNewEffectForEffect(plugin_id, effect_ref,
                                                                         ref);
}

PF_Err EffectKind::Dispose(const DisposeSuite& suite, Handle ref) {
  return suite.AEGP_DisposeEffect(ref);
}

PF_Err StreamKind::Obtain(SuiteCache& suites, AEGP_PluginID plugin_id, AEGP_EffectRefH effect,
                          PF_ParamIndex index, Handle* ref) {
  // The suite that makes a stream also disposes of it, whereas an effect reference needs two
  // suites.
  return suites.Get<AEGP_StreamSuite7>().AEGP_GetNewEffectStreamByIndex(plugin_id, effect, index,
                                                                        ref);
}

PF_Err StreamKind::Dispose(const DisposeSuite& suite, Handle ref) {
  return suite.AEGP_DisposeStream(ref);
}

}  // namespace velm
