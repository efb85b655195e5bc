/*
 * Builds the list of scenarios for a fault sweep and sends the command of each one under watch.
 * The caller supplies a Stage that already holds a host, then runs prepare, lead_in and send in
 * that order; the three share state only through that Stage. The prepare helpers build on one
 * another, from a loaded plug-in to an instance, a set-up sequence and a render request. Sending
 * ends in SendChecked, which copies the command's blocks, runs it, compares the blocks against a
 * Permission and records the results in a Sent. Nothing is asserted about the command itself:
 * trespasses and observations go back to the caller to judge.
 */
#include "tests/sweep/sweep_scenarios.h"

#include <cstddef>
#include <cstring>
#include <set>
#include <sstream>

#include "lifecycle/global_record.h"
#include "params/param_ids.h"

namespace velm_sweep {
namespace {

using headless::Command;
using headless::Depth;

// The time values work together: an instance lasts 4 * 8 = 32 units and stands at 2 * 4 = 8, the
// start of its third frame, so there are frames on both sides of the current one.
constexpr A_long kSide = 4, kTimeStep = 4, kFrames = 8;
constexpr char kGeneralText[] = "abc";

// The fields of PF_OutData by name, for telling which ones a command wrote.
struct Field {
  const char* name;
  std::size_t offset, size;
};
// Stringizing the member keeps the name equal to its spelling in the struct. The sets in
// Permission must use that same spelling, because a name that matches no entry here permits
// nothing.
#define VELM_OUT_FIELD(f) \
  Field { #f, offsetof(PF_OutData, f), sizeof(PF_OutData::f) }
// Only fields listed here are compared, so a new field has to be added before writes to it are
// noticed.
const Field kOutFields[] = {
    VELM_OUT_FIELD(my_version), VELM_OUT_FIELD(name),          VELM_OUT_FIELD(global_data),
    VELM_OUT_FIELD(num_params), VELM_OUT_FIELD(sequence_data), VELM_OUT_FIELD(flat_sdata_size),
    VELM_OUT_FIELD(frame_data), VELM_OUT_FIELD(width),         VELM_OUT_FIELD(height),
    VELM_OUT_FIELD(origin),     VELM_OUT_FIELD(out_flags),     VELM_OUT_FIELD(dest_snd),
    VELM_OUT_FIELD(return_msg), VELM_OUT_FIELD(start_sampL),   VELM_OUT_FIELD(dur_sampL),
    VELM_OUT_FIELD(out_flags2)};
#undef VELM_OUT_FIELD

#define VELM_PRE_FIELD(f) \
  Field { #f, offsetof(PF_PreRenderOutput, f), sizeof(PF_PreRenderOutput::f) }
const Field kPreRenderOutputFields[] = {
    VELM_PRE_FIELD(result_rect),     VELM_PRE_FIELD(max_result_rect),
    VELM_PRE_FIELD(solid),           VELM_PRE_FIELD(flags),
    VELM_PRE_FIELD(pre_render_data), VELM_PRE_FIELD(delete_pre_render_data_func)};
#undef VELM_PRE_FIELD

// Copies the object representation, so T must be trivially copyable. Pointers are compared by
// address, not by what they point to.
template <typename T>
std::vector<unsigned char> BytesOf(const T& value) {
  std::vector<unsigned char> bytes(sizeof value);
  std::memcpy(bytes.data(), &value, sizeof value);
  return bytes;
}

// The before bytes must come from BytesOf on the same type T, since the table's offsets index both
// copies. An unpermitted change to width, for example, is reported as "out_data->width".
template <typename T>
void CheckFields(const char* where, const Field* fields, std::size_t count,
                 const std::vector<unsigned char>& before, const T& after,
                 const std::set<std::string>& allowed, std::vector<std::string>& trespasses) {
  const std::vector<unsigned char> now = BytesOf(after);
  for (std::size_t i = 0; i < count; ++i) {
    const Field& f = fields[i];
    if (allowed.count(f.name) != 0) continue;
    // Comparing raw bytes lets one table serve numbers, pointers, structs and arrays alike. For an
    // array such as return_msg the whole buffer counts, including what lies after the terminator.
    if (std::memcmp(before.data() + f.offset, now.data() + f.offset, f.size) != 0) {
      trespasses.push_back(std::string(where) + "->" + f.name);
    }
  }
}

// Two digits per byte, high half first: 0x1f gives 1 and then 15, so "1f". Leading zeros stay,
// which keeps different blocks from producing the same text.
std::string Hex(const std::vector<unsigned char>& bytes) {
  static const char kDigits[] = "0123456789abcdef";
  std::string text;
  for (unsigned char b : bytes) {
    text += kDigits[b >> 4];
    text += kDigits[b & 0xF];
  }
  return text;
}

// Describes a block by its contents, because its address may differ between runs that are
// otherwise equal. The null and liveness tests must come before the bytes are read.
std::string Describe(headless::Host& host, PF_Handle handle) {
  if (handle == nullptr) return "none";
  if (!host.handles().IsLive(handle)) return "a dead handle";
  return Hex(host.handles().Bytes(handle));
}

std::string Describe(const PF_LRect& r) {
  std::ostringstream text;
  text << r.left << "," << r.top << "," << r.right << "," << r.bottom;
  return text.str();
}

// What a command may write, besides the effect's own blocks.
struct Permission {
  // Field names as spelled in kOutFields; a permitted field may change but does not have to.
  std::set<std::string> out_data;
  bool in_sequence_data = false;  // the parameter pass writes in_data->sequence_data too
  std::set<std::string> pre_render_output;
};

// Sends command, checking that it wrote only what it may, and notes what it left.
Sent SendChecked(Stage& stage, Command& command, const Permission& may) {
  // The copies must be taken before the command runs, as they are the only record of the earlier
  // state.
  const std::vector<unsigned char> out_before = BytesOf(command.out_data);
  // Kept as a struct rather than bytes so that single fields can be brought up to date before the
  // comparison below.
  PF_InData in_before = command.in_data;
  std::vector<std::vector<unsigned char>> params_before;
  for (const PF_ParamDef& def : command.param_values) params_before.push_back(BytesOf(def));
  auto* request = static_cast<headless::SmartRequest*>(command.smart);
  std::vector<unsigned char> pre_input_before, pre_output_before, render_input_before;
  // A null request marks a plain command: the smart blocks are then neither copied nor compared,
  // and the host runs the command itself.
  if (request != nullptr) {
    pre_input_before = BytesOf(request->pre_render_input());
    pre_output_before = BytesOf(request->pre_render_output());
    render_input_before = BytesOf(request->render_input());
  }

  Sent sent;
  sent.result = request != nullptr ? request->Run(command) : stage.host->Run(command);
  // The length is bounded by the buffer, so a message that fills it without a terminator is still
  // read within its limits.
  sent.return_msg =
      std::string(command.out_data.return_msg,
                  strnlen(command.out_data.return_msg, sizeof command.out_data.return_msg));
  sent.out_flags = command.out_data.out_flags;

  CheckFields("out_data", kOutFields, std::size(kOutFields), out_before, command.out_data,
              may.out_data, sent.trespasses);
  in_before.effect_ref = command.in_data.effect_ref;  // the host's own, set as it sends
  // Taking over the new value makes this field compare equal, which is how the permission takes
  // effect. The rest of in_data is compared as one piece, so a trespass there names no field.
  if (may.in_sequence_data) in_before.sequence_data = command.in_data.sequence_data;
  if (BytesOf(in_before) != BytesOf(command.in_data)) sent.trespasses.push_back("in_data");
  for (std::size_t i = 0; i < params_before.size(); ++i) {
    if (params_before[i] != BytesOf(command.param_values[i])) {
      sent.trespasses.push_back("params[" + std::to_string(i) + "]");
    }
  }
  if (request != nullptr) {
    if (pre_input_before != BytesOf(request->pre_render_input())) {
      sent.trespasses.push_back("the pre-render input");
    }
    if (render_input_before != BytesOf(request->render_input())) {
      sent.trespasses.push_back("the render input");
    }
    if (command.cmd == PF_Cmd_SMART_PRE_RENDER) {
      CheckFields("pre-render output", kPreRenderOutputFields, std::size(kPreRenderOutputFields),
                  pre_output_before, request->pre_render_output(), may.pre_render_output,
                  sent.trespasses);
    }
  }

  // A reference into sent, so the entries added below are returned with it.
  Observation& seen = sent.seen;
  seen["result"] = std::to_string(sent.result);
  seen["return_msg"] = sent.return_msg;
  seen["out_flags"] = std::to_string(command.out_data.out_flags);
  seen["out_flags2"] = std::to_string(command.out_data.out_flags2);
  seen["my_version"] = std::to_string(command.out_data.my_version);
  seen["num_params"] = std::to_string(command.out_data.num_params);
  headless::Host& host = *stage.host;
  if (command.cmd == PF_Cmd_GLOBAL_SETUP) {
    // The plug-in id differs from one registration to the next; that it is the host's counts.
    PF_Handle global = host.global_data();
    // The size is compared before the cast, so a block of another size is reported and never read
    // as a GlobalRecord.
    if (global != nullptr && host.handles().Size(global) == sizeof(velm::GlobalRecord)) {
      const auto* record = static_cast<const velm::GlobalRecord*>(*global);
      seen["global_data"] =
          "ready " + std::to_string(record->ready) +
          (host.aegp().IsRegistered(record->plugin_id) ? ", registered id" : ", unknown id");
    } else {
      seen["global_data"] = global == nullptr ? "none" : "a block of another size";
    }
  }
  if (command.cmd == PF_Cmd_PARAMS_SETUP) {
    seen["parameters"] = std::to_string(host.definitions().Count());
  }
  // Scenarios that send before an instance exists, such as About and GlobalSetup, leave out these
  // entries.
  if (stage.instance != nullptr) {
    seen["sequence_data"] = Describe(host, stage.instance->sequence_data);
    for (PF_ParamIndex i : {velm::PARAM_START, velm::PARAM_END, velm::PARAM_PER}) {
      seen["hidden " + std::to_string(i)] = host.aegp().Hidden(*stage.instance, i) ? "yes" : "no";
    }
  }
  if (request != nullptr && command.cmd == PF_Cmd_SMART_PRE_RENDER) {
    const PF_PreRenderOutput& out = request->pre_render_output();
    seen["pre_render_data"] = Describe(host, static_cast<PF_Handle>(out.pre_render_data));
    seen["result_rect"] = Describe(out.result_rect);
    seen["max_result_rect"] = Describe(out.max_result_rect);
  }
  if (request != nullptr && command.cmd == PF_Cmd_SMART_RENDER && request->output() != nullptr) {
    const headless::PixelMemory& bytes = request->output()->storage();
    // Built from a range, so zero bytes in the pixels are kept and do not end the string.
    seen["output"] = std::string(bytes.begin(), bytes.end());
  }
  return sent;
}

// The prepare helpers return void because ASSERT_EQ can only be used in a function that does.
// Global setup has to come before the parameter setup.
void Loaded(Stage& s) {
  ASSERT_EQ(s.host->Send(PF_Cmd_GLOBAL_SETUP), PF_Err_NONE);
  ASSERT_EQ(s.host->Send(PF_Cmd_PARAMS_SETUP), PF_Err_NONE);
}

// Stops short of sequence setup, so that the SequenceSetup scenario can send it as the command
// under test.
void WithInstance(Stage& s) {
  Loaded(s);
  s.instance = &s.host->NewInstance();
  s.instance->time_step = kTimeStep;
  s.instance->total_time = kTimeStep * kFrames;
  s.instance->time_scale = 100;
  s.instance->current_time = 2 * kTimeStep;
}

void SetUpInstance(Stage& s) {
  WithInstance(s);
  ASSERT_EQ(s.host->Send(PF_Cmd_SEQUENCE_SETUP, s.instance), PF_Err_NONE);
}

// Sends one parameter pass after sequence setup, so the scenarios built on this start from an
// instance that the pass has already seen.
void WithSnapshot(Stage& s) {
  SetUpInstance(s);
  ASSERT_EQ(s.host->Send(PF_Cmd_UPDATE_PARAMS_UI, s.instance), PF_Err_NONE);
}

// The instance takes its layer, size and values before the request is made from it. Its width and
// height must match the layer's kSide.
void Rendering(Stage& s, A_long split, Depth depth) {
  SetUpInstance(s);
  s.layer = std::make_shared<velm_test::CodedLayer>(kSide, kSide, depth, kTimeStep);
  s.instance->layer = s.layer;
  s.instance->width = s.instance->height = kSide;
  s.instance->values.Set(velm::PARAM_SPLIT, split);
  s.instance->values.Set(velm::PARAM_START, 0x100000);
  s.request = std::make_unique<headless::SmartRequest>(*s.host, *s.instance, depth);
}

// The instance may still be null here, as in the scenarios whose prepare does nothing.
Sent SendPlain(Stage& s, PF_Cmd cmd, const Permission& may, void* extra = nullptr) {
  Command command = s.host->Prepare(cmd, s.instance);
  command.extra = extra;
  return SendChecked(s, command, may);
}

bool Always(const Stage&) { return true; }

const char* DepthName(Depth depth) {
  switch (depth) {
    case Depth::k8: return "8-bit";
    case Depth::k16: return "16-bit";
    case Depth::kFloat: return "float";
  }
  return "?";
}

}  // namespace

// The send lambdas capture their Permission by value, since the scenarios outlive this function's
// locals. The is32 flag changes only the least number of call sites expected of About, 3 instead
// of 1.
std::vector<Scenario> AllScenarios(bool is32) {
  const Permission none{{}, false, {}};
  const Permission message{{"return_msg"}, false, {}};
  const Permission global{{"my_version", "out_flags", "out_flags2", "global_data"}, false, {}};
  const Permission sequence{{"sequence_data"}, false, {}};
  const Permission params{{"num_params"}, false, {}};
  const Permission pass{{"sequence_data", "return_msg", "out_flags"}, true, {}};
  const Permission pre_render{
      {},
      false,
      {"result_rect", "max_result_rect", "pre_render_data", "delete_pre_render_data_func"}};
  const Permission render{{"return_msg", "out_flags"}, false, {}};
  const auto nothing = [](Stage&) {};

  std::vector<Scenario> all;
  all.push_back({"About", "About", nothing, nothing,
                 [=](Stage& s) { return SendPlain(s, PF_Cmd_ABOUT, message); }, Always,
                 is32 ? 3 : 1});
  all.push_back({"GlobalSetup", "GlobalSetup", nothing, nothing,
                 [=](Stage& s) { return SendPlain(s, PF_Cmd_GLOBAL_SETUP, global); },
                 [](const Stage& s) { return s.host->global_data() == nullptr; }, 8});
  all.push_back({"ParamsSetup", "ParamsSetup",
                 [](Stage& s) { ASSERT_EQ(s.host->Send(PF_Cmd_GLOBAL_SETUP), PF_Err_NONE); },
                 // A host asks for the parameters of a fresh list.
                 [](Stage& s) { s.host->definitions().Reset(); },
                 [=](Stage& s) { return SendPlain(s, PF_Cmd_PARAMS_SETUP, params); }, Always, 10});
  all.push_back({"SequenceSetup", "SequenceSetup", WithInstance, nothing,
                 [=](Stage& s) { return SendPlain(s, PF_Cmd_SEQUENCE_SETUP, sequence); }, Always,
                 5});
  // Shares the oracle key "SequenceSetup" with the scenario above, although it sends a different
  // command and starts from a sequence that has been through a pass.
  all.push_back({"SequenceResetup of a snapshot", "SequenceSetup", WithSnapshot, nothing,
                 [=](Stage& s) { return SendPlain(s, PF_Cmd_SEQUENCE_RESETUP, sequence); }, Always,
                 8});
  all.push_back({"SequenceSetdown", "SequenceSetdown", WithSnapshot, nothing,
                 [=](Stage& s) { return SendPlain(s, PF_Cmd_SEQUENCE_SETDOWN, none); }, Always, 3});
  // Both commands are held to the same permission and the same least counts; the command number in
  // the name tells them apart.
  for (PF_Cmd cmd : {PF_Cmd_USER_CHANGED_PARAM, PF_Cmd_UPDATE_PARAMS_UI}) {
    const std::string name = "UpdateParameterUI (" + std::to_string(cmd) + ")";
    all.push_back({name + " after a change", "UpdateParameterUI",
                   [](Stage& s) {
                     WithSnapshot(s);
                     // The mode is set after the snapshot, so the pass under test meets a value
                     // that the earlier pass did not leave behind.
                     s.instance->values.Set(velm::PARAM_MODE, velm::MODE_CURRENT);
                   },
                   nothing, [=](Stage& s) { return SendPlain(s, cmd, pass); }, Always, 28});
    all.push_back({name + " without a change", "UpdateParameterUI", WithSnapshot, nothing,
                   [=](Stage& s) { return SendPlain(s, cmd, pass); }, Always, 25});
  }
  all.push_back({"CompletelyGeneral", "CompletelyGeneral", nothing, nothing,
                 [=](Stage& s) {
                   // The cast is needed because extra is a plain void pointer. The text is a
                   // constant, so the receiver must not write to it.
                   return SendPlain(s, PF_Cmd_COMPLETELY_GENERAL, message,
                                    const_cast<char*>(kGeneralText));
                 },
                 Always, 3});
  all.push_back({"PreRender", "PreRender", [](Stage& s) { Rendering(s, 4, Depth::k8); }, nothing,
                 [=](Stage& s) {
                   // Pre-render is the command under test here, so it goes through SendChecked;
                   // the render scenarios below run it in their lead-in instead.
                   Command command = s.request->PreparePreRender();
                   return SendChecked(s, command, pre_render);
                 },
                 Always, 16});
  struct RenderCase {
    A_long split;
    Depth depth;
    int min_sites;
  };
  // The render reads the pre-render data and leaves its release to the host.
  for (const RenderCase& c : {RenderCase{1, Depth::k8, 15}, RenderCase{4, Depth::k8, 48},
                              RenderCase{4, Depth::k16, 48}, RenderCase{4, Depth::kFloat, 48}}) {
    // The case is captured by copy because c refers to an element of a list that is gone once the
    // loop ends. The third case is named "SmartRender split 4, 16-bit".
    all.push_back({"SmartRender split " + std::to_string(c.split) + ", " + DepthName(c.depth),
                   "SmartRender", [c](Stage& s) { Rendering(s, c.split, c.depth); },
                   [](Stage& s) { ASSERT_EQ(s.request->PreRender(), PF_Err_NONE); },
                   [=](Stage& s) {
                     Command command = s.request->PrepareRender();
                     return SendChecked(s, command, render);
                   },
                   Always, c.min_sites});
  }
  return all;
}

}  // namespace velm_sweep
