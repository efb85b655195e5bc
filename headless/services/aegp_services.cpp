// The AEGP side of the host: registration ("AEGP Utility Suite" 7), effect references ("AEGP PF
// Interface Suite" 1, "AEGP Effect Suite" 2), stream references ("AEGP Stream Suite" 7) and the
// dynamic stream flags that hide and show controls ("AEGP Dynamic Stream Suite" 2). Every
// reference is counted until disposed of; the host reports one that outlives its command.
#include "headless/services/services.h"
#include "headless/services/unprovided_slot.h"

namespace headless {
namespace {

// Only reports and returns nothing, so a call with an unknown id still goes on to do its work. The
// two getters that take a plug-in id call it after Enter, which means a call failed by a fault is
// not checked at all.
void CheckPluginId(Kernel& kernel, const char* op, AEGP_PluginID id) {
  if (kernel.aegp().IsRegistered(id)) return;
  kernel.reporter().Raise(CheckId::kUnknownPluginId, std::string(op) + " was given plug-in id " +
                                                         std::to_string(id) +
                                                         ", which this host never handed out");
}

// Shared by the two getters that write a reference through a pointer. Both call it before a
// reference is made, because a reference with nowhere to go could never be disposed of and would
// stay counted.
void ReportNoPlace(Kernel& kernel, const char* op) {
  kernel.reporter().Raise(CheckId::kNullArgument,
                          std::string(op) + " was given no place for the reference");
}

// The live reference of kind behind token, or nullopt after reporting what is wrong with it.
std::optional<AegpReference> LiveReference(Kernel& kernel, const char* op, const void* token,
                                           ReferenceKind kind) {
  // Held as a copy of the record, so the instance and index a caller reads from the result stay as
  // they were even after the reference is given back.
  const std::optional<AegpReference> found = kernel.aegp().Find(token);
  const std::string given = std::string(op) + " was given " + Hex(token) + ", ";
  // The kind is tested before the disposed mark. A disposed stream handed to AEGP_DisposeEffect is
  // therefore reported as not being an effect reference, while the same token handed to
  // AEGP_DisposeStream again is reported as already disposed of.
  if (!found || found->kind != kind) {
    kernel.reporter().Raise(CheckId::kUnknownReference,
                            given + "which is not " +
                                (kind == ReferenceKind::kEffect ? "an " : "a ") +
                                ReferenceKindName(kind) + " reference this host handed out");
  } else if (found->disposed) {
    // This can be told from an unknown token only because the lookup still finds references after
    // their disposal. Dropping the record at disposal would turn each double dispose into an
    // unknown reference.
    kernel.reporter().Raise(CheckId::kDisposedReference, given + "which was already disposed of");
  } else {
    return found;
  }
  // Both failures end here with their report already raised, so callers just return an error and
  // add no report of their own.
  return std::nullopt;
}

// Logs the call first and looks at the pointers second, so a call with bad arguments still shows
// up in the log. The id is written on success alone; after a fault or a null argument *plugin_id,
// if there is one, keeps what it held.
A_Err RegisterWithAEGP(AEGP_GlobalRefcon global_refcon, const A_char* plugin_name,
                       AEGP_PluginID* plugin_id) {
  const char* op = "AEGP_RegisterWithAEGP";
  CommandLedger* ledger = ServiceLedger(op);
  if (ledger == nullptr) return PF_Err_BAD_CALLBACK_PARAM;
  Kernel& kernel = ledger->kernel();
  // Building a std::string from a null pointer is undefined behaviour, so null becomes an empty
  // name. That name serves the log entry only, as the check below turns a null name away before
  // Register.
  const std::string name = plugin_name != nullptr ? plugin_name : "";
  if (auto fault = kernel.Enter(op, {AddressArg(global_refcon)}, name)) return *fault;
  // One report covers both pointers. A call that passes null for both raises a single
  // kNullArgument.
  if (plugin_name == nullptr || plugin_id == nullptr) {
    kernel.reporter().Raise(CheckId::kNullArgument,
                            std::string(op) + " was given a null name or id address");
    return PF_Err_BAD_CALLBACK_PARAM;
  }
  *plugin_id = kernel.aegp().Register(name);
  return PF_Err_NONE;
}

// Turns the effect_ref of the running command into a counted reference, which the plug-in gives
// back through AEGP_DisposeEffect. The checks run from the cheapest to the one that makes the
// reference, so no early return leaves a count behind.
A_Err GetNewEffectForEffect(AEGP_PluginID plugin_id, PF_ProgPtr effect_ref,
                            AEGP_EffectRefH* effectPH) {
  const char* op = "AEGP_GetNewEffectForEffect";
  CommandLedger* ledger = ServiceLedger(op);
  if (ledger == nullptr) return PF_Err_BAD_CALLBACK_PARAM;
  Kernel& kernel = ledger->kernel();
  if (auto fault = kernel.Enter(op, {plugin_id})) return *fault;
  CheckPluginId(kernel, op, plugin_id);
  // EffectInstance raises its own report when effect_ref is not the running command's or the
  // command has no instance, hence the bare return on null.
  Instance* instance = EffectInstance(*ledger, op, effect_ref);
  if (instance == nullptr) return PF_Err_BAD_CALLBACK_PARAM;
  if (effectPH == nullptr) {
    ReportNoPlace(kernel, op);
    return PF_Err_BAD_CALLBACK_PARAM;
  }
  *effectPH = static_cast<AEGP_EffectRefH>(
      const_cast<void*>(ledger->ReferenceObtained(ReferenceKind::kEffect, instance, -1)));
  return PF_Err_NONE;
}

// Makes a stream reference from a live effect reference and a parameter index. The new record gets
// the effect's instance and the index, not the effect's token, and SetDynamicStreamFlag later
// works from those two alone.
A_Err GetNewEffectStreamByIndex(AEGP_PluginID plugin_id, AEGP_EffectRefH effectH,
                                PF_ParamIndex param_index, AEGP_StreamRefH* streamPH) {
  const char* op = "AEGP_GetNewEffectStreamByIndex";
  CommandLedger* ledger = ServiceLedger(op);
  if (ledger == nullptr) return PF_Err_BAD_CALLBACK_PARAM;
  Kernel& kernel = ledger->kernel();
  // Both numbers are logged before either is checked, so an index out of range can be read from
  // the log as it was given.
  if (auto fault = kernel.Enter(op, {plugin_id, param_index})) return *fault;
  CheckPluginId(kernel, op, plugin_id);
  const auto effect = LiveReference(kernel, op, effectH, ReferenceKind::kEffect);
  if (!effect) return PF_Err_BAD_CALLBACK_PARAM;
  const int count = kernel.definitions().Count();
  // Index 0 is valid and stands for the first definition. With 5 definitions the accepted indices
  // are 0 to 4; 5 and -1 are both reported.
  if (param_index < 0 || param_index >= count) {
    kernel.reporter().Raise(CheckId::kParamIndexOutOfRange,
                            std::string(op) + " was given parameter index " +
                                std::to_string(param_index) + ", but the effect has " +
                                std::to_string(count) + " parameters");
    return PF_Err_BAD_CALLBACK_PARAM;
  }
  // Tested before ReferenceObtained, so that a call without an output address leaves no reference
  // counted.
  if (streamPH == nullptr) {
    ReportNoPlace(kernel, op);
    return PF_Err_BAD_CALLBACK_PARAM;
  }
  *streamPH = static_cast<AEGP_StreamRefH>(const_cast<void*>(
      ledger->ReferenceObtained(ReferenceKind::kStream, effect->instance, param_index)));
  return PF_Err_NONE;
}

// Stores one flag for the instance and parameter behind the stream reference. The undoable
// argument goes into the log and has no other effect here.
A_Err SetDynamicStreamFlag(AEGP_StreamRefH streamH, AEGP_DynStreamFlags one_flag,
                           A_Boolean undoable, A_Boolean set) {
  const char* op = "AEGP_SetDynamicStreamFlag";
  CommandLedger* ledger = ServiceLedger(op);
  if (ledger == nullptr) return PF_Err_BAD_CALLBACK_PARAM;
  Kernel& kernel = ledger->kernel();
  // Logged with the stream's parameter index, so that a test reads which control it was.
  const std::optional<AegpReference> known = kernel.aegp().Find(streamH);
  // A token that is not found is logged as -1, and so is an effect reference passed by mistake,
  // since GetNewEffectForEffect records its references with index -1.
  const std::int64_t index = known ? known->index : -1;
  // Enter comes before LiveReference, so a planned fault returns at once: the flag is not stored
  // and a bad token is not reported in that call. The bare Find above supplies the index without
  // raising LiveReference's report ahead of the log entry.
  if (auto fault = kernel.Enter(op, {index, one_flag, undoable, set})) return *fault;
  const auto stream = LiveReference(kernel, op, streamH, ReferenceKind::kStream);
  if (!stream) return PF_Err_BAD_CALLBACK_PARAM;
  // A_Boolean is an integer type, so any nonzero value counts as set.
  kernel.aegp().SetStreamFlag(stream->instance, stream->index, one_flag, set != 0);
  return PF_Err_NONE;
}

// A dispose that the fault plan fails still takes the reference back: the plug-in has given it
// and cannot give it again.
A_Err DisposeReference(const char* op, const void* token, ReferenceKind kind) {
  CommandLedger* ledger = ServiceLedger(op);
  if (ledger == nullptr) return PF_Err_BAD_CALLBACK_PARAM;
  Kernel& kernel = ledger->kernel();
  const std::optional<AegpReference> known = kernel.aegp().Find(token);
  std::vector<std::int64_t> args;
  // Streams are logged with their parameter index, or -1 for an unknown token, and effects with no
  // argument. The index has to be read before the reference is given back.
  if (kind == ReferenceKind::kStream) args.push_back(known ? known->index : -1);
  // The fault is kept instead of returned at once, unlike in the getters, because the reference
  // must still be taken back below.
  const std::optional<PF_Err> fault = kernel.Enter(op, std::move(args));
  // A bad token wins over a planned fault: the caller gets PF_Err_BAD_CALLBACK_PARAM whatever the
  // fault was. It also keeps a second dispose from reaching the ledger, so one reference is given
  // back once.
  if (!LiveReference(kernel, op, token, kind)) return PF_Err_BAD_CALLBACK_PARAM;
  ledger->ReferenceGivenBack(token);
  // By now the reference is gone either way. A plug-in that retries after a fault error meets the
  // already disposed report.
  return fault ? *fault : PF_Err_NONE;
}

// The expected kind is fixed here, so a stream token cast to an effect handle is refused and the
// stream stays live.
A_Err DisposeEffect(AEGP_EffectRefH effectH) {
  return DisposeReference("AEGP_DisposeEffect", effectH, ReferenceKind::kEffect);
}

// Counterpart of GetNewEffectStreamByIndex, which is the one service in these tables that makes
// stream references.
A_Err DisposeStream(AEGP_StreamRefH streamH) {
  return DisposeReference("AEGP_DisposeStream", streamH, ReferenceKind::kStream);
}

// Labels under which the stubs of each table are reported. The version in the text is written by
// hand and has to be changed together with the struct type and the number in InstallAegpServices.
constexpr char kUtilityName[] = "\"AEGP Utility Suite\" v7";
constexpr char kPFInterfaceName[] = "\"AEGP PF Interface Suite\" v1";
constexpr char kStreamName[] = "\"AEGP Stream Suite\" v7";
constexpr char kDynamicStreamName[] = "\"AEGP Dynamic Stream Suite\" v2";
constexpr char kEffectName[] = "\"AEGP Effect Suite\" v2";

// C++ wants designated initializers in the order the struct declares its members. To provide
// another service, replace its stub line in place. A slot left out altogether would be a null
// pointer, and a plug-in calling it would crash instead of being reported.
const AEGP_UtilitySuite7 kUtilitySuite = {
    VELM_UNPROVIDED(kUtilityName, AEGP_UtilitySuite7, AEGP_ReportInfo),
    VELM_UNPROVIDED(kUtilityName, AEGP_UtilitySuite7, AEGP_GetDriverPluginInitFuncVersion),
    VELM_UNPROVIDED(kUtilityName, AEGP_UtilitySuite7, AEGP_GetDriverImplementationVersion),
    VELM_UNPROVIDED(kUtilityName, AEGP_UtilitySuite7, AEGP_StartQuietErrors),
    VELM_UNPROVIDED(kUtilityName, AEGP_UtilitySuite7, AEGP_EndQuietErrors),
    VELM_UNPROVIDED(kUtilityName, AEGP_UtilitySuite7, AEGP_StartUndoGroup),
    VELM_UNPROVIDED(kUtilityName, AEGP_UtilitySuite7, AEGP_EndUndoGroup),
    .AEGP_RegisterWithAEGP = RegisterWithAEGP,
    VELM_UNPROVIDED(kUtilityName, AEGP_UtilitySuite7, AEGP_GetMainHWND),
    VELM_UNPROVIDED(kUtilityName, AEGP_UtilitySuite7, AEGP_ShowHideAllFloaters),
    VELM_UNPROVIDED(kUtilityName, AEGP_UtilitySuite7, AEGP_PaintPalGetForeColor),
    VELM_UNPROVIDED(kUtilityName, AEGP_UtilitySuite7, AEGP_PaintPalGetBackColor),
    VELM_UNPROVIDED(kUtilityName, AEGP_UtilitySuite7, AEGP_PaintPalSetForeColor),
    VELM_UNPROVIDED(kUtilityName, AEGP_UtilitySuite7, AEGP_PaintPalSetBackColor),
    VELM_UNPROVIDED(kUtilityName, AEGP_UtilitySuite7, AEGP_CharPalGetFillColor),
    VELM_UNPROVIDED(kUtilityName, AEGP_UtilitySuite7, AEGP_CharPalGetStrokeColor),
    VELM_UNPROVIDED(kUtilityName, AEGP_UtilitySuite7, AEGP_CharPalSetFillColor),
    VELM_UNPROVIDED(kUtilityName, AEGP_UtilitySuite7, AEGP_CharPalSetStrokeColor),
    VELM_UNPROVIDED(kUtilityName, AEGP_UtilitySuite7, AEGP_CharPalIsFillColorUIFrontmost),
    VELM_UNPROVIDED(kUtilityName, AEGP_UtilitySuite7, AEGP_ConvertFpLongToHSFRatio),
    VELM_UNPROVIDED(kUtilityName, AEGP_UtilitySuite7, AEGP_ConvertHSFRatioToFpLong),
    VELM_UNPROVIDED(kUtilityName, AEGP_UtilitySuite7, AEGP_CauseIdleRoutinesToBeCalled),
    VELM_UNPROVIDED(kUtilityName, AEGP_UtilitySuite7, AEGP_GetSuppressInteractiveUI),
    VELM_UNPROVIDED(kUtilityName, AEGP_UtilitySuite7, AEGP_WriteToOSConsole),
    VELM_UNPROVIDED(kUtilityName, AEGP_UtilitySuite7, AEGP_WriteToDebugLog),
};

// The source of effect references. They are disposed of through a different table, kEffectSuite,
// so a plug-in needs both suites to keep its count even.
const AEGP_PFInterfaceSuite1 kPFInterfaceSuite = {
    VELM_UNPROVIDED(kPFInterfaceName, AEGP_PFInterfaceSuite1, AEGP_GetEffectLayer),
    .AEGP_GetNewEffectForEffect = GetNewEffectForEffect,
    VELM_UNPROVIDED(kPFInterfaceName, AEGP_PFInterfaceSuite1, AEGP_ConvertEffectToCompTime),
    VELM_UNPROVIDED(kPFInterfaceName, AEGP_PFInterfaceSuite1, AEGP_GetEffectCamera),
    VELM_UNPROVIDED(kPFInterfaceName, AEGP_PFInterfaceSuite1, AEGP_GetEffectCameraMatrix),
};

// Stream references are made and given back here, but the slots that read or write stream values
// are stubs. A stream serves as a handle for the flags of kDynamicStreamSuite.
const AEGP_StreamSuite7 kStreamSuite = {
    VELM_UNPROVIDED(kStreamName, AEGP_StreamSuite7, AEGP_IsStreamLegal),
    VELM_UNPROVIDED(kStreamName, AEGP_StreamSuite7, AEGP_CanVaryOverTime),
    VELM_UNPROVIDED(kStreamName, AEGP_StreamSuite7, AEGP_GetValidInterpolations),
    VELM_UNPROVIDED(kStreamName, AEGP_StreamSuite7, AEGP_GetNewLayerStream),
    VELM_UNPROVIDED(kStreamName, AEGP_StreamSuite7, AEGP_GetEffectNumParamStreams),
    .AEGP_GetNewEffectStreamByIndex = GetNewEffectStreamByIndex,
    VELM_UNPROVIDED(kStreamName, AEGP_StreamSuite7, AEGP_GetNewMaskStream),
    .AEGP_DisposeStream = DisposeStream,
    VELM_UNPROVIDED(kStreamName, AEGP_StreamSuite7, AEGP_GetStreamName),
    VELM_UNPROVIDED(kStreamName, AEGP_StreamSuite7, AEGP_GetStreamUnitsText),
    VELM_UNPROVIDED(kStreamName, AEGP_StreamSuite7, AEGP_GetStreamProperties),
    VELM_UNPROVIDED(kStreamName, AEGP_StreamSuite7, AEGP_IsStreamTimevarying),
    VELM_UNPROVIDED(kStreamName, AEGP_StreamSuite7, AEGP_GetStreamType),
    VELM_UNPROVIDED(kStreamName, AEGP_StreamSuite7, AEGP_GetNewStreamValue),
    VELM_UNPROVIDED(kStreamName, AEGP_StreamSuite7, AEGP_DisposeStreamValue),
    VELM_UNPROVIDED(kStreamName, AEGP_StreamSuite7, AEGP_SetStreamValue),
    VELM_UNPROVIDED(kStreamName, AEGP_StreamSuite7, AEGP_GetLayerStreamValue),
    VELM_UNPROVIDED(kStreamName, AEGP_StreamSuite7, AEGP_GetExpressionState),
    VELM_UNPROVIDED(kStreamName, AEGP_StreamSuite7, AEGP_SetExpressionState),
    VELM_UNPROVIDED(kStreamName, AEGP_StreamSuite7, AEGP_GetExpression),
    VELM_UNPROVIDED(kStreamName, AEGP_StreamSuite7, AEGP_SetExpression),
    VELM_UNPROVIDED(kStreamName, AEGP_StreamSuite7, AEGP_DuplicateStreamRef),
};

// Flags can be set but not read back through this table, as AEGP_GetDynamicStreamFlags is a stub.
// The other ways to obtain a stream reference are stubs too.
const AEGP_DynamicStreamSuite2 kDynamicStreamSuite = {
    VELM_UNPROVIDED(kDynamicStreamName, AEGP_DynamicStreamSuite2, AEGP_GetNewStreamRefForLayer),
    VELM_UNPROVIDED(kDynamicStreamName, AEGP_DynamicStreamSuite2, AEGP_GetStreamDepth),
    VELM_UNPROVIDED(kDynamicStreamName, AEGP_DynamicStreamSuite2, AEGP_GetStreamGroupingType),
    VELM_UNPROVIDED(kDynamicStreamName, AEGP_DynamicStreamSuite2, AEGP_GetNumStreamsInGroup),
    VELM_UNPROVIDED(kDynamicStreamName, AEGP_DynamicStreamSuite2, AEGP_GetDynamicStreamFlags),
    .AEGP_SetDynamicStreamFlag = SetDynamicStreamFlag,
    VELM_UNPROVIDED(kDynamicStreamName, AEGP_DynamicStreamSuite2, AEGP_GetNewStreamRefByIndex),
    VELM_UNPROVIDED(kDynamicStreamName, AEGP_DynamicStreamSuite2, AEGP_GetNewStreamRefByMatchname),
    VELM_UNPROVIDED(kDynamicStreamName, AEGP_DynamicStreamSuite2, AEGP_DeleteStream),
    VELM_UNPROVIDED(kDynamicStreamName, AEGP_DynamicStreamSuite2, AEGP_ReorderStream),
    VELM_UNPROVIDED(kDynamicStreamName, AEGP_DynamicStreamSuite2, AEGP_DuplicateStream),
    VELM_UNPROVIDED(kDynamicStreamName, AEGP_DynamicStreamSuite2, AEGP_SetStreamName),
    VELM_UNPROVIDED(kDynamicStreamName, AEGP_DynamicStreamSuite2, AEGP_CanAddStream),
    VELM_UNPROVIDED(kDynamicStreamName, AEGP_DynamicStreamSuite2, AEGP_AddStream),
    VELM_UNPROVIDED(kDynamicStreamName, AEGP_DynamicStreamSuite2, AEGP_GetMatchName),
    VELM_UNPROVIDED(kDynamicStreamName, AEGP_DynamicStreamSuite2, AEGP_GetNewParentStreamRef),
    VELM_UNPROVIDED(kDynamicStreamName, AEGP_DynamicStreamSuite2, AEGP_GetStreamIsModified),
};

// Present for AEGP_DisposeEffect alone; the rest are stubs.
const AEGP_EffectSuite2 kEffectSuite = {
    VELM_UNPROVIDED(kEffectName, AEGP_EffectSuite2, AEGP_GetLayerNumEffects),
    VELM_UNPROVIDED(kEffectName, AEGP_EffectSuite2, AEGP_GetLayerEffectByIndex),
    VELM_UNPROVIDED(kEffectName, AEGP_EffectSuite2, AEGP_GetInstalledKeyFromLayerEffect),
    VELM_UNPROVIDED(kEffectName, AEGP_EffectSuite2, AEGP_GetEffectParamUnionByIndex),
    VELM_UNPROVIDED(kEffectName, AEGP_EffectSuite2, AEGP_GetEffectFlags),
    VELM_UNPROVIDED(kEffectName, AEGP_EffectSuite2, AEGP_SetEffectFlags),
    VELM_UNPROVIDED(kEffectName, AEGP_EffectSuite2, AEGP_ReorderEffect),
    VELM_UNPROVIDED(kEffectName, AEGP_EffectSuite2, AEGP_EffectCallGeneric),
    .AEGP_DisposeEffect = DisposeEffect,
    VELM_UNPROVIDED(kEffectName, AEGP_EffectSuite2, AEGP_ApplyEffect),
    VELM_UNPROVIDED(kEffectName, AEGP_EffectSuite2, AEGP_DeleteLayerEffect),
    VELM_UNPROVIDED(kEffectName, AEGP_EffectSuite2, AEGP_GetNumInstalledEffects),
    VELM_UNPROVIDED(kEffectName, AEGP_EffectSuite2, AEGP_GetNextInstalledEffect),
    VELM_UNPROVIDED(kEffectName, AEGP_EffectSuite2, AEGP_GetEffectName),
    VELM_UNPROVIDED(kEffectName, AEGP_EffectSuite2, AEGP_GetEffectMatchName),
    VELM_UNPROVIDED(kEffectName, AEGP_EffectSuite2, AEGP_GetEffectCategory),
    VELM_UNPROVIDED(kEffectName, AEGP_EffectSuite2, AEGP_DuplicateEffect),
};

}  // namespace

// Each version must agree with the struct behind the pointer. The plug-in receives an untyped
// address from AcquireSuite and reads it as the struct of the version it asked for, so a wrong
// number would make it call the wrong slots. The tables have static storage, so the addresses stay
// valid as long as the program or library holding them is loaded.
void InstallAegpServices(Kernel& kernel) {
  kernel.OfferSuite(kAEGPUtilitySuite, 7, &kUtilitySuite);
  kernel.OfferSuite(kAEGPPFInterfaceSuite, 1, &kPFInterfaceSuite);
  kernel.OfferSuite(kAEGPStreamSuite, 7, &kStreamSuite);
  kernel.OfferSuite(kAEGPDynamicStreamSuite, 2, &kDynamicStreamSuite);
  kernel.OfferSuite(kAEGPEffectSuite, 2, &kEffectSuite);
}

}  // namespace headless
