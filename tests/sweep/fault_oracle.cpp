#include "tests/sweep/fault_oracle.h"

#include <algorithm>
#include <cstring>

namespace velm_sweep {
namespace {

enum class Rule {
  kPassesCode,  // the host's code becomes the command's result
  kFixed,       // the command answers a code of its own
};

// One line of the failure tables. `why` names the line, and where a mend made the plug-in do
// more than the line says (give back what it holds, so that nothing leaks), the mend; the result
// itself is never changed by a mend.
struct Row {
  const char* command;  // "*": every command
  const char* op;
  Rule rule;
  PF_Err code;
  const char* why;
};

constexpr Row kRows[] = {
    // The SuiteCache throws 516 for a refused suite, and the entry point returns it. Whatever the
    // handler holds at that moment is given back by its guards on the way out.
    {"*", "AcquireSuite", Rule::kFixed, PF_Err_BAD_CALLBACK_PARAM, "missing suite: 516"},
    // Release results are ignored, by the SuiteCache and by the world suite's release routine.
    {"*", "ReleaseSuite", Rule::kFixed, PF_Err_NONE, "release results ignored"},

    {"ParamsSetup", "add_param", Rule::kPassesCode, 0, "first refused addition is the result"},

    {"GlobalSetup", "host_new_handle", Rule::kFixed, PF_Err_INTERNAL_STRUCT_DAMAGED,
     "global handle not made: 512"},
    {"GlobalSetup", "host_lock_handle", Rule::kFixed, PF_Err_NONE,
     "global handle not locked: 0, no global data; mend: the handle, which nothing would ever "
     "free, is disposed of instead of left alive"},
    {"GlobalSetup", "AEGP_RegisterWithAEGP", Rule::kPassesCode, 0,
     "registration refused: the host's error; mend: the unstored handle is disposed of"},

    {"SequenceSetup", "host_new_handle", Rule::kFixed, PF_Err_OUT_OF_MEMORY,
     "sequence handle not made: 4; mend at resetup: out_data->sequence_data is cleared, since "
     "the handle passed in is already disposed of"},
    {"SequenceSetup", "host_lock_handle", Rule::kFixed, PF_Err_NONE,
     "sequence handle not locked: 0, no sequence data; mend: the new handle is disposed of "
     "instead of left alive"},

    {"UpdateParameterUI", "AEGP_GetNewEffectForEffect", Rule::kPassesCode, 0,
     "visibility step fails: its error; mend: references already obtained are disposed of"},
    {"UpdateParameterUI", "AEGP_GetNewEffectStreamByIndex", Rule::kPassesCode, 0,
     "visibility step fails: its error; mend: references already obtained are disposed of"},
    {"UpdateParameterUI", "AEGP_SetDynamicStreamFlag", Rule::kPassesCode, 0,
     "visibility step fails: its error; mend: references already obtained are disposed of"},
    {"UpdateParameterUI", "host_get_handle_size", Rule::kFixed, PF_Err_NONE,
     "a block of unknown size is not handed to the host as a PF_State (an implementer's point): "
     "the state counts as new and a snapshot is taken"},
    {"UpdateParameterUI", "PF_HasParamChanged", Rule::kPassesCode, 0,
     "change test fails: its error, \"ERROR\", out_flags 0x20100; mend: the references are "
     "disposed of"},
    {"UpdateParameterUI", "utils.host_new_handle", Rule::kFixed, PF_Err_NONE,
     "snapshot handle not made: no error, the old snapshot stays"},
    {"UpdateParameterUI", "PF_GetCurrentState", Rule::kPassesCode, 0,
     "state capture fails: its error, \"ERROR\", out_flags 0x20100; mend: the new handle and the "
     "references are disposed of"},
    {"UpdateParameterUI", "AEGP_DisposeEffect", Rule::kPassesCode, 0,
     "a release fails: its error; mend: the references after it are still disposed of"},
    {"UpdateParameterUI", "AEGP_DisposeStream", Rule::kPassesCode, 0,
     "a release fails: its error; mend: the references after it are still disposed of"},

    {"PreRender", "host_new_handle", Rule::kFixed, PF_Err_OUT_OF_MEMORY, "record handle not made"},
    {"PreRender", "host_lock_handle", Rule::kFixed, PF_Err_OUT_OF_MEMORY,
     "record not locked: 4; mend: the handle is disposed of"},
    {"PreRender", "checkout_param", Rule::kPassesCode, 0,
     "checkout of index k fails: its error; mend: the handle is disposed of and pre_render_data "
     "cleared, since no render will read it"},
    {"PreRender", "checkout_layer", Rule::kPassesCode, 0,
     "checkout_layer fails: its error; mend: handle disposed of, pre_render_data cleared"},
    {"PreRender", "checkin_param", Rule::kPassesCode, 0,
     "a check-in fails: its error; mend: handle disposed of, pre_render_data cleared"},

    {"SmartRender", "host_lock_handle", Rule::kFixed, PF_Err_BAD_CALLBACK_PARAM,
     "record not locked: 516; mend: the pre-render handle is disposed of all the same"},
    {"SmartRender", "checkout_layer_pixels", Rule::kFixed, PF_Err_BAD_CALLBACK_PARAM,
     "a step of 2-6 fails: 516"},
    {"SmartRender", "checkout_output", Rule::kFixed, PF_Err_BAD_CALLBACK_PARAM,
     "a step of 2-6 fails: 516"},
    {"SmartRender", "utils.fill", Rule::kFixed, PF_Err_BAD_CALLBACK_PARAM,
     "a step of 2-6 fails: 516"},
    {"SmartRender", "PF_GetPixelFormat", Rule::kFixed, PF_Err_BAD_CALLBACK_PARAM,
     "a step of 2-6 fails: 516; the world suite is released there (an implementer's point)"},
    {"SmartRender", "checkout_param", Rule::kPassesCode, 0,
     "checkout of a frame fails: its error, the parameter checked in"},
    {"SmartRender", "abort", Rule::kPassesCode, 0, "cancellation: the host's error"},
    {"SmartRender", "utils.copy", Rule::kPassesCode, 0, "the single-frame copy fails: its error"},
    {"SmartRender", "area_sample", Rule::kPassesCode, 0, "a sample fails: its error"},
    {"SmartRender", "area_sample16", Rule::kPassesCode, 0, "a sample fails: its error"},
    {"SmartRender", "area_sample_float", Rule::kPassesCode, 0, "a sample fails: its error"},
    {"SmartRender", "checkin_param", Rule::kPassesCode, 0, "a check-in fails: its error"},
    {"SmartRender", "progress", Rule::kFixed, PF_Err_NONE, "progress results ignored"},
};

const Row* FindRow(const std::string& command, const std::string& op) {
  for (const Row& row : kRows) {
    if (op == row.op && command == row.command) return &row;
  }
  for (const Row& row : kRows) {
    if (op == row.op && std::strcmp(row.command, "*") == 0) return &row;
  }
  return nullptr;
}

bool SuiteFailed(const FaultedRun& run, const char* suite) {
  return std::any_of(run.failed.begin(), run.failed.end(), [suite](const headless::Call& c) {
    return c.op == "AcquireSuite" && c.text == suite;
  });
}

}  // namespace

const char* FaultKindName(FaultKind kind) {
  switch (kind) {
    case FaultKind::kError: return "error";
    case FaultKind::kNull: return "null";
    case FaultKind::kCancel: return "cancel";
  }
  return "?";
}

std::vector<FaultKind> WaysToFail(const std::string& op) {
  // Calls without a result: the plug-in has nothing to look at, so there is no way to fail them.
  static const char* const kNoResult[] = {"host_unlock_handle", "host_dispose_handle",
                                          "utils.sprintf",      "ansi_suite.sprintf",
                                          "utils.strcpy",       "ansi_suite.strcpy"};
  static const char* const kPointerResult[] = {"host_new_handle", "utils.host_new_handle",
                                               "host_lock_handle", "host_get_handle_size"};
  for (const char* name : kNoResult) {
    if (op == name) return {};
  }
  for (const char* name : kPointerResult) {
    if (op == name) return {FaultKind::kNull};
  }
  if (op == "AcquireSuite") return {FaultKind::kError, FaultKind::kNull};
  if (op == "abort") return {FaultKind::kCancel};
  // Every other call, one added later among them, returns an error code.
  return {FaultKind::kError};
}

PF_Err FaultCode(FaultKind kind) {
  switch (kind) {
    case FaultKind::kError: return kHostError;
    case FaultKind::kNull: return PF_Err_NONE;  // AcquireSuite: success without a suite
    case FaultKind::kCancel: return kCancelled;
  }
  return kHostError;
}

Expectation Expect(const FaultedRun& run) {
  Expectation e;
  // A call without a row follows the handlers' convention: its error becomes the result.
  const Row* row = FindRow(run.command, run.call.op);
  e.result = row == nullptr || row->rule == Rule::kPassesCode ? FaultCode(run.kind) : row->code;

  if (run.command == "SmartRender") {
    if (SuiteFailed(run, kPFHandleSuite)) {
      // Without the handle suite the pre-render handle cannot be disposed of.
      e.tolerated.push_back("outlives its render");
    }
    if (SuiteFailed(run, kPFWorldSuite)) {
      e.return_msg = "Couldn't load suite.";
      e.out_flags = PF_OutFlag_DISPLAY_ERROR_MESSAGE;
    }
  }
  if (run.command == "SequenceSetdown" && SuiteFailed(run, kPFHandleSuite)) {
    e.tolerated.push_back("sequence setdown left the sequence handle");
  }
  if (run.command == "UpdateParameterUI") {
    // A reference can only be disposed of through its suite.
    if (SuiteFailed(run, kAEGPEffectSuite)) e.tolerated.push_back("the effect reference");
    if (SuiteFailed(run, kAEGPStreamSuite)) e.tolerated.push_back("the stream reference");
    if (run.call.op == "PF_HasParamChanged" || run.call.op == "PF_GetCurrentState") {
      e.return_msg = "ERROR";
      e.out_flags = PF_OutFlag_DISPLAY_ERROR_MESSAGE | PF_OutFlag_REFRESH_UI;
    }
  }
  return e;
}

}  // namespace velm_sweep
