// "PF Param Utils Suite", versions 1 and 2: the parameter state of an instance as 16 opaque bytes
// (a digest of its non-layer parameter values at the command's current time) and the test of
// whether the parameters still match a state taken before.
#include <cstring>

#include "headless/services/param_state.h"
#include "headless/services/services.h"
#include "headless/services/unprovided_slot.h"

namespace headless {
namespace {

// Each step can be undone modulo 2^64 (a right shift xored in, or a multiplication by an odd
// constant), so different inputs never give the same output. Zero maps to zero, which is why the
// digests start from non-zero seeds that are combined with the input before the call.
std::uint64_t Mix(std::uint64_t x) {
  x ^= x >> 30;
  x *= 0xBF58476D1CE4E5B9ull;
  x ^= x >> 27;
  x *= 0x94D049BB133111EBull;
  return x ^ (x >> 31);
}

// Two independent 64-bit digests of every (index, value) pair, so that any change of a value
// changes the state.
PF_State CurrentState(const Kernel& kernel, const Instance& instance, A_long time) {
  std::uint64_t a = 0x243F6A8885A308D3ull;
  std::uint64_t b = 0x13198A2E03707344ull;
  const ParamDefinitions& defs = kernel.definitions();
  for (int i = 0; i < defs.Count(); ++i) {
    // Layers are skipped but still counted in i, so the index digested below is the parameter's
    // place in the definitions, not its place among the digested ones.
    if (defs.At(i).param_type == PF_Param_LAYER) continue;
    const PF_ParamDef def = ParamAt(defs, instance.values, i, time);
    A_long value = 0;
    std::memcpy(&value, &def.u, sizeof value);
    // The index fills the high half and the value the low half. The cast to 32 unsigned bits comes
    // first so that a negative value cannot spread its sign over the index: index 2 with value -1
    // gives 0x00000002FFFFFFFF.
    const std::uint64_t pair =
        (static_cast<std::uint64_t>(i) << 32) | static_cast<std::uint32_t>(value);
    // Each digest takes in its own previous result, so the order of the parameters counts too. One
    // is fed by xor and the other by adding a multiple of the pair, which keeps them from moving
    // together. Without any non-layer parameter both stay at their seeds.
    a = Mix(a ^ pair);
    b = Mix(b + pair * 0x9E3779B97F4A7C15ull);
  }
  PF_State state;
  state.words[0] = static_cast<A_u_long>(a);
  state.words[1] = static_cast<A_u_long>(a >> 32);
  state.words[2] = static_cast<A_u_long>(b);
  state.words[3] = static_cast<A_u_long>(b >> 32);
  return state;
}

// A PF_State must be a whole 16 bytes of a live handle block; anything shorter would have the
// host read or write past the plug-in's memory.
bool CheckStateAddress(Kernel& kernel, const char* op, const void* state) {
  // The span is tested before its length is read. A state 8 bytes into a 20-byte block, for
  // example, has 12 bytes left and is refused.
  const std::optional<BlockSpan> span = kernel.handles().BlockContaining(state);
  if (span && span->BytesFromAddress() >= sizeof(PF_State)) return true;
  std::string where = span ? "with only " + std::to_string(span->BytesFromAddress()) +
                                 " byte(s) of the block of handle " + Hex(span->handle) +
                                 " from there"
                           : "which is not inside any live handle block";
  static_assert(sizeof(PF_State) == 16, "the catalogue's fix names the size");
  kernel.reporter().Raise(CheckId::kShortState, std::string(op) + " was given a PF_State at " +
                                                    Hex(state) + ", " + where);
  return false;
}

// Recomputes the digest and compares it with the caller's bytes, which are left as they were, so
// the same saved state can be tested again. Every failing path returns before the flag is written.
PF_Err HasParamChanged(PF_ProgPtr effect_ref, const PF_State* state, PF_ParamIndex param_index,
                       A_Boolean* changedPB) {
  const char* op = "PF_HasParamChanged";
  CommandLedger* ledger = ServiceLedger(op);
  if (ledger == nullptr) return PF_Err_BAD_CALLBACK_PARAM;
  Kernel& kernel = ledger->kernel();
  // A fault from Enter becomes the call's result before any argument is checked or anything is
  // written.
  if (auto fault = kernel.Enter(op, {param_index, AddressArg(state)})) return *fault;
  if (!CheckStateAddress(kernel, op, state)) return PF_Err_BAD_CALLBACK_PARAM;
  Instance* instance = EffectInstance(*ledger, op, effect_ref);
  if (instance == nullptr) return PF_Err_BAD_CALLBACK_PARAM;
  // A digest covers all the non-layer parameters at once and cannot tell which one changed, so
  // only the index that asks about all of them can be answered.
  if (param_index != PF_ParamIndex_CHECK_ALL_EXCEPT_LAYER_PARAMS) {
    kernel.reporter().Raise(CheckId::kUnsupportedParamIndex,
                            std::string(op) + " was given index " + std::to_string(param_index));
    return PF_Err_BAD_CALLBACK_PARAM;
  }
  if (changedPB == nullptr) {
    kernel.reporter().Raise(CheckId::kNullArgument,
                            std::string(op) + " was given no place for the changed flag");
    return PF_Err_BAD_CALLBACK_PARAM;
  }
  // The time only selects the values and is not digested itself, so a state taken at another time
  // still matches if the values are the same at both.
  const PF_State now = CurrentState(kernel, *instance, ledger->command().in_data.current_time);
  *changedPB = std::memcmp(&now, state, sizeof now) != 0;
  return PF_Err_NONE;
}

// The state's address is checked before the instance is looked up, and the bytes are written only
// after both succeed, so a failed call leaves the caller's block untouched.
PF_Err GetCurrentState(PF_ProgPtr effect_ref, PF_State* state) {
  const char* op = "PF_GetCurrentState";
  CommandLedger* ledger = ServiceLedger(op);
  if (ledger == nullptr) return PF_Err_BAD_CALLBACK_PARAM;
  Kernel& kernel = ledger->kernel();
  if (auto fault = kernel.Enter(op, {AddressArg(state)})) return *fault;
  if (!CheckStateAddress(kernel, op, state)) return PF_Err_BAD_CALLBACK_PARAM;
  Instance* instance = EffectInstance(*ledger, op, effect_ref);
  if (instance == nullptr) return PF_Err_BAD_CALLBACK_PARAM;
  const PF_State now = CurrentState(kernel, *instance, ledger->command().in_data.current_time);
  std::memcpy(state, &now, sizeof now);
  return PF_Err_NONE;
}

constexpr char kParamUtilsName[] = "\"PF Param Utils Suite\"";
const PF_ParamUtilsSuite kParamUtilsSuite = {
    VELM_UNPROVIDED(kParamUtilsName, PF_ParamUtilsSuite, PF_UpdateParamUI),
    .PF_GetCurrentState = GetCurrentState,
    .PF_HasParamChanged = HasParamChanged,
    VELM_UNPROVIDED(kParamUtilsName, PF_ParamUtilsSuite, PF_HaveInputsChangedOverTimeSpan),
    VELM_UNPROVIDED(kParamUtilsName, PF_ParamUtilsSuite, PF_IsIdenticalCheckout),
    VELM_UNPROVIDED(kParamUtilsName, PF_ParamUtilsSuite, PF_FindKeyframeTime),
    VELM_UNPROVIDED(kParamUtilsName, PF_ParamUtilsSuite, PF_GetKeyframeCount),
    VELM_UNPROVIDED(kParamUtilsName, PF_ParamUtilsSuite, PF_CheckoutKeyframe),
    VELM_UNPROVIDED(kParamUtilsName, PF_ParamUtilsSuite, PF_CheckinKeyframe),
    VELM_UNPROVIDED(kParamUtilsName, PF_ParamUtilsSuite, PF_KeyIndexToTime),
};

}  // namespace

// Shares the digest with the suite's own calls, so a state obtained here can be compared byte for
// byte with one a plug-in was given.
PF_State ParamState(const Kernel& kernel, const Instance& instance, A_long time) {
  return CurrentState(kernel, instance, time);
}

void InstallParamUtilsServices(Kernel& kernel) {
  // Both versions are served by the same table, so a slot changed for one changes for the other.
  kernel.OfferSuite(kPFParamUtilsSuite, 1, &kParamUtilsSuite);
  kernel.OfferSuite(kPFParamUtilsSuite, 2, &kParamUtilsSuite);
}

}  // namespace headless
