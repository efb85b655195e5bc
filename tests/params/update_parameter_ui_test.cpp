// The parameter pass: which controls the user sees in each mode, when the snapshot in the
// sequence data is renewed, and every way the pass can fail, with every reference and handle
// the plug-in obtained given back.
#include <cstdint>
#include <string>
#include <vector>

#include "params/update_parameter_ui.h"
#include "tests/support/call_trace.h"
#include "tests/support/effect_fixture.h"

namespace {

using ::testing::AllOf;
using ::testing::Each;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::SizeIs;
using velm::PARAM_END;
using velm::PARAM_MODE;
using velm::PARAM_PER;
using velm::PARAM_SPLIT;
using velm::PARAM_START;
using velm_test::EffectTest;
using velm_test::ServiceTrace;
using velm_test::SuiteTrace;
using Trace = std::vector<std::string>;

// The log keeps arguments as integers, so pointers and handles are turned into integers before
// comparing.
std::intptr_t AddressOf(const void* p) { return reinterpret_cast<std::intptr_t>(p); }

// The left operand is taken by value and extended, so named traces such as vis can be reused in
// many rows. A braced list can't be an operand, which is why single calls are written as
// Trace{...}.
Trace operator+(Trace a, const Trace& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Expected logs are put together from the phases of a pass: visibility, comparison, capture,
// release. A pass that ends early drops the later phases and finishes with LeftoverDisposals.
// Keeping the phases as separate pieces means that a change in one of them is made in one place,
// and that each table row shows where its pass was cut short.
class UpdateParameterUITest : public EffectTest {
 protected:
  AEGP_PluginID PluginId() const { return ReadGlobalRecord().plugin_id; }
  // The host assigns the id during global setup, so the traces read it from the record and do not
  // assume a number.
  std::string Id() const { return std::to_string(PluginId()); }

  // The visibility phase of a pass in Normal mode (Current mode when current is true).
  Trace Visibility(bool current = false) const {
    // The last argument is 1 to hide. In Normal mode Start and End get 0 and Per gets 1, as in
    // "AEGP_SetDynamicStreamFlag(5,2,0,1)"; Current mode swaps the values.
    const std::string hide = current ? "1" : "0";
    const std::string show_per = current ? "0" : "1";
    return {"AEGP_GetNewEffectForEffect(" + Id() + ")",
            "AEGP_GetNewEffectStreamByIndex(" + Id() + ",3)",
            "AEGP_GetNewEffectStreamByIndex(" + Id() + ",4)",
            "AEGP_GetNewEffectStreamByIndex(" + Id() + ",5)",
            "AEGP_SetDynamicStreamFlag(3,2,0," + hide + ")",
            "AEGP_SetDynamicStreamFlag(4,2,0," + hide + ")",
            "AEGP_SetDynamicStreamFlag(5,2,0," + show_per + ")"};
  }
  // The release phase of a pass that ends without error.
  static Trace Releases() {
    // A pass that succeeds releases the effect first and then the streams in ascending order.
    return {"AEGP_DisposeEffect()", "AEGP_DisposeStream(3)", "AEGP_DisposeStream(4)",
            "AEGP_DisposeStream(5)"};
  }
  // What is given back on the way out when a pass ends before its release phase.
  static Trace LeftoverDisposals() {
    // This is the exact reverse of the order in which the references were obtained, so the trace
    // alone tells whether a pass reached its release phase.
    return {"AEGP_DisposeStream(5)", "AEGP_DisposeStream(4)", "AEGP_DisposeStream(3)",
            "AEGP_DisposeEffect()"};
  }
  // The size is asked first, because data that isn't a full snapshot must not reach the
  // comparison.
  static Trace Compare() { return {"host_get_handle_size", "PF_HasParamChanged"}; }
  static Trace Capture() {
    // The old handle is disposed of last, so a failing capture still leaves a usable snapshot. The
    // new one comes from the utility callbacks, the disposal goes through the handle suite.
    return {"utils.host_new_handle(16)", "PF_GetCurrentState", "host_dispose_handle"};
  }

  headless::Command Prepared(headless::Instance& instance, PF_Cmd cmd = PF_Cmd_UPDATE_PARAMS_UI) {
    headless::Command command = host_->Prepare(cmd, &instance);
    // Log and call counts restart after preparation, so a fault numbered 1 means the first such
    // call of the pass itself. Faults have to be added after this helper returns.
    host_->log().Clear();
    host_->faults().ResetCounts();
    return command;
  }
};

struct VisibilityCase {
  A_long mode;
  bool start_hidden, end_hidden, per_hidden;
};

// Only the value 2 selects Current mode. The popup declares two choices, and the values 3 and 0
// outside them are treated as Normal.
TEST_P(UpdateParameterUITest, ModeDecidesWhichControlsTheUserSees) {
  // One instance in turn, so that every flag must really change between passes.
  const VisibilityCase cases[] = {{2, true, true, false},  {1, false, false, true},
                                  {2, true, true, false},  {3, false, false, true},
                                  {0, false, false, true}, {2, true, true, false}};
  headless::Instance& instance = NewSetUpInstance();
  for (const VisibilityCase& c : cases) {
    instance.values.Set(PARAM_MODE, c.mode);
    headless::Command command = Prepared(instance, PF_Cmd_USER_CHANGED_PARAM);
    EXPECT_EQ(host_->Run(command), PF_Err_NONE) << "mode " << c.mode;
    EXPECT_EQ(host_->aegp().Hidden(instance, PARAM_START), c.start_hidden) << "mode " << c.mode;
    EXPECT_EQ(host_->aegp().Hidden(instance, PARAM_END), c.end_hidden) << "mode " << c.mode;
    EXPECT_EQ(host_->aegp().Hidden(instance, PARAM_PER), c.per_hidden) << "mode " << c.mode;
    // Split and Mode stay visible in every mode, and the pass sets no flag for them, as the count
    // of three below confirms.
    EXPECT_FALSE(host_->aegp().Hidden(instance, PARAM_SPLIT)) << "mode " << c.mode;
    EXPECT_FALSE(host_->aegp().Hidden(instance, PARAM_MODE)) << "mode " << c.mode;
    const auto flags = host_->log().Calls("AEGP_SetDynamicStreamFlag");
    ASSERT_EQ(flags.size(), 3u);
    // Parameter index, AEGP_DynStreamFlag_HIDDEN, undoable false, set.
    EXPECT_EQ(flags[0].args, (std::vector<std::int64_t>{3, 2, 0, c.start_hidden}));
    EXPECT_EQ(flags[1].args, (std::vector<std::int64_t>{4, 2, 0, c.end_hidden}));
    EXPECT_EQ(flags[2].args, (std::vector<std::int64_t>{5, 2, 0, c.per_hidden}));
  }
}

TEST_P(UpdateParameterUITest, NoChangeLeavesTheSnapshotAloneAndAddsRefreshUI) {
  // The refresh bit is merged in: 0x1 becomes 0x20001, while 0x20000 and -1 already hold it and
  // stay the same.
  for (A_long before : {0, 0x1, 0x100, 0x20000, 0x6000042, 0x7FFFFFFF, -1}) {
    headless::Instance& instance = NewInstanceWithSnapshot();
    PF_Handle old = instance.sequence_data;
    // A copy taken beforehand shows that the block was not rewritten in place, which an unchanged
    // handle alone would not prove.
    const std::vector<unsigned char> bytes = host_->handles().Bytes(old);
    headless::Command command = Prepared(instance);
    command.out_data.out_flags = before;
    std::snprintf(command.out_data.return_msg, 8, "keep");
    EXPECT_EQ(host_->Run(command), PF_Err_NONE);
    EXPECT_EQ(command.out_data.out_flags, before | 0x20000) << std::hex << before;
    EXPECT_STREQ(command.out_data.return_msg, "keep");
    EXPECT_EQ(command.out_data.sequence_data, old);
    EXPECT_EQ(host_->handles().Bytes(old), bytes);
    EXPECT_THAT(ServiceTrace(host_->log()),
                ElementsAreArray(Visibility() + Compare() + Releases()));
    const auto compare = host_->log().Calls("PF_HasParamChanged");
    ASSERT_THAT(compare, SizeIs(1));
    // The comparison receives the block the handle points to, hence *old and not old.
    EXPECT_EQ(compare[0].args, (std::vector<std::int64_t>{-3, AddressOf(*old)}))
        << "all but layer parameters, against the stored snapshot's block";
  }
}

struct ChangeCase {
  PF_ParamIndex index;
  A_long value;
};

// The rows build on one another, and each is compared with the snapshot the row before it left.
// The last row shows this: Split goes from 9 back to its default 1 and still counts as a change.
TEST_P(UpdateParameterUITest, AChangeOfAnyControlRenewsTheSnapshot) {
  const ChangeCase cases[] = {{PARAM_SPLIT, 9},      {PARAM_MODE, 2}, {PARAM_START, 0x10000},
                              {PARAM_END, 0x320000}, {PARAM_PER, -3}, {PARAM_SPLIT, 1}};
  headless::Instance& instance = NewInstanceWithSnapshot();
  for (const ChangeCase& c : cases) {
    PF_Handle old = instance.sequence_data;
    instance.values.Set(c.index, c.value);
    headless::Command command = Prepared(instance, PF_Cmd_USER_CHANGED_PARAM);
    ASSERT_EQ(host_->Run(command), PF_Err_NONE) << "parameter " << c.index;
    PF_Handle made = command.out_data.sequence_data;
    ASSERT_NE(made, old) << "parameter " << c.index;
    // The new handle is written to in_data as well as out_data, so neither is left naming the
    // disposed one.
    EXPECT_EQ(command.in_data.sequence_data, made);
    EXPECT_EQ(instance.sequence_data, made);
    EXPECT_FALSE(host_->handles().IsLive(old));
    EXPECT_EQ(host_->handles().Bytes(made), StateBytes(instance));
    // Mode is 2 from the second row on, so the expected visibility follows the instance's current
    // value and not the row.
    const bool current = instance.values.At(PARAM_MODE, 0, 1) == 2;
    EXPECT_THAT(ServiceTrace(host_->log()),
                ElementsAreArray(Visibility(current) + Compare() + Capture() + Releases()));
    // Captured into the new block first, and only then the old one given up.
    EXPECT_EQ(host_->log().Calls("PF_GetCurrentState").at(0).args.at(0), AddressOf(*made));
    EXPECT_EQ(host_->log().Calls("host_dispose_handle").at(0).args.at(0), AddressOf(old));
  }
  // The renewed snapshot matches: the next pass reports no change.
  headless::Command again = Prepared(instance);
  EXPECT_EQ(host_->Run(again), PF_Err_NONE);
  // No request for a new handle means that nothing was captured.
  EXPECT_EQ(host_->log().Count("utils.host_new_handle"), 0);
}

TEST_P(UpdateParameterUITest, TheInitialFormIsNeverHandedToTheHost) {
  // There are two ways to reach the initial form, and both must be recognised by size alone. A
  // comparison would treat the one-byte block as a 16-byte state.
  for (PF_Cmd setup : {PF_Cmd_SEQUENCE_SETUP, PF_Cmd_SEQUENCE_RESETUP}) {
    headless::Instance& instance =
        setup == PF_Cmd_SEQUENCE_SETUP ? NewSetUpInstance() : NewInstanceWithSnapshot();
    if (setup == PF_Cmd_SEQUENCE_RESETUP) {
      ASSERT_EQ(host_->Send(PF_Cmd_SEQUENCE_RESETUP, &instance), PF_Err_NONE);
    }
    PF_Handle initial = instance.sequence_data;
    ASSERT_EQ(host_->handles().Size(initial), 1u);
    headless::Command command = Prepared(instance);
    EXPECT_EQ(host_->Run(command), PF_Err_NONE);
    // Treated as a change: captured without a comparison.
    EXPECT_THAT(
        ServiceTrace(host_->log()),
        ElementsAreArray(Visibility() + Trace{"host_get_handle_size"} + Capture() + Releases()));
    EXPECT_FALSE(host_->handles().IsLive(initial));
    EXPECT_EQ(host_->handles().Bytes(instance.sequence_data), StateBytes(instance));
  }
}

TEST_P(UpdateParameterUITest, ReadyZeroRenewsTheSnapshotWithoutAChange) {
  headless::Instance& instance = NewInstanceWithSnapshot();
  PF_Handle old = instance.sequence_data;
  // With ready at 0 the comparison is still made and finds no difference, but the snapshot is
  // captured anyway. The pass then sets ready back to 1, so this happens once.
  SetReady(0);
  headless::Command command = Prepared(instance);
  EXPECT_EQ(host_->Run(command), PF_Err_NONE);
  EXPECT_THAT(ServiceTrace(host_->log()),
              ElementsAreArray(Visibility() + Compare() + Capture() + Releases()));
  EXPECT_NE(instance.sequence_data, old);
  EXPECT_EQ(ReadGlobalRecord().ready, 1);
}

TEST_P(UpdateParameterUITest, WithoutSequenceDataAFreshSnapshotIsCaptured) {
  headless::Instance& instance = host_->NewInstance();
  // A setup that can't make its handle is used to leave an instance with null sequence data. The
  // counts are reset after the fault is added, so it hits this setup's first request.
  host_->faults().Add({"host_new_handle", 1, false, 0});
  host_->faults().ResetCounts();
  ASSERT_EQ(host_->Send(PF_Cmd_SEQUENCE_SETUP, &instance), PF_Err_OUT_OF_MEMORY);
  host_->faults().Clear();
  ASSERT_EQ(instance.sequence_data, nullptr);
  headless::Command command = Prepared(instance);
  EXPECT_EQ(host_->Run(command), PF_Err_NONE);
  // With no handle there is no size to ask for and nothing to dispose of, so both calls are absent
  // from the trace.
  EXPECT_THAT(
      ServiceTrace(host_->log()),
      ElementsAreArray(Visibility() + Trace{"utils.host_new_handle(16)", "PF_GetCurrentState"} +
                       Releases()));
  ASSERT_NE(instance.sequence_data, nullptr);
  EXPECT_EQ(host_->handles().Bytes(instance.sequence_data), StateBytes(instance));
}

// Each suite is acquired where it is first needed and then kept for the rest of the pass. The
// effect suite therefore comes last, as only the release of the effect reference needs it. The
// handle and parameter suites are given back before the other four.
TEST_P(UpdateParameterUITest, SuitesAreTakenOnceEachAtTheVariantsVersions) {
  headless::Instance& instance = NewInstanceWithSnapshot();
  // A changed value takes the pass through the capture too, so the handle suite is used several
  // times but must be acquired only once.
  instance.values.Set(PARAM_PER, 4);
  headless::Command command = Prepared(instance);
  EXPECT_EQ(host_->Run(command), PF_Err_NONE);
  EXPECT_THAT(SuiteTrace(host_->log()),
              ElementsAre("acquire AEGP PF Interface Suite/1", "acquire AEGP Stream Suite/7",
                          "acquire AEGP Dynamic Stream Suite/2", "acquire " + HandleSuiteName(),
                          "acquire " + ParamUtilsSuiteName(), "acquire AEGP Effect Suite/2",
                          "release " + HandleSuiteName(), "release " + ParamUtilsSuiteName(),
                          "release AEGP PF Interface Suite/1", "release AEGP Stream Suite/7",
                          "release AEGP Dynamic Stream Suite/2", "release AEGP Effect Suite/2"));
}

// A row plants one fault and states the pass's whole outcome: result, message, snapshot, ready
// flag and calls. ready_before and changed together decide whether the pass would capture if
// nothing failed.
struct PassFailureCase {
  const char* label;
  headless::Fault fault;
  A_Boolean ready_before;
  bool changed;  // a parameter changes before the pass
  PF_Err result;
  bool error_text;  // "ERROR" shown, out_flags exactly 0x20100
  bool renewed;
  A_Boolean ready_after;
  Trace trace;
};

// Failures fall into two groups. When the comparison or the capture fails, "ERROR" is shown and
// out_flags is overwritten; when a reference, a flag or a release fails, the code is returned, the
// message is kept and the refresh bit is still added.
TEST_P(UpdateParameterUITest, EachFailingStepKeepsTheFirstErrorAndGivesEverythingBack) {
  // Entry 0 obtains the effect reference, entries 1 to 3 the streams of Start, End and Per, and
  // entries 4 to 6 set their hidden flags. Rows cut this trace at the failing call, which is
  // itself logged.
  const Trace vis = Visibility();
  const Trace vis_ref = {vis[0]};
  // Some rows need care. A comparison that fails while ready is 0 has a new handle made but not
  // filled, and that handle is disposed of. A missing handle for the snapshot is no error: the old
  // one stays and ready still becomes 1. A refused effect release comes after the capture, so the
  // snapshot is renewed although the pass returns 82, and the release is not tried again.
  const std::vector<PassFailureCase> cases = {
      {"effect reference refused",
       {"AEGP_GetNewEffectForEffect", 1, false, 77},
       0,
       true,
       77,
       false,
       false,
       0,
       vis_ref},
      {"End stream refused",
       {"AEGP_GetNewEffectStreamByIndex", 2, false, 78},
       0,
       true,
       78,
       false,
       false,
       0,
       {vis[0], vis[1], vis[2], "AEGP_DisposeStream(3)", "AEGP_DisposeEffect()"}},
      {"End visibility refused",
       {"AEGP_SetDynamicStreamFlag", 2, false, 79},
       0,
       true,
       79,
       false,
       false,
       0,
       Trace(vis.begin(), vis.end() - 1) + LeftoverDisposals()},
      {"PF_HasParamChanged fails",
       {"PF_HasParamChanged", 1, false, 80},
       1,
       false,
       80,
       true,
       false,
       1,
       vis + Compare() + Trace{"utils.strcpy"} + LeftoverDisposals()},
      {"PF_HasParamChanged fails while not ready",
       {"PF_HasParamChanged", 1, false, 80},
       0,
       false,
       80,
       true,
       false,
       0,
       vis + Compare() + Trace{"utils.host_new_handle(16)", "utils.strcpy", "host_dispose_handle"} +
           LeftoverDisposals()},
      {"PF_GetCurrentState fails",
       {"PF_GetCurrentState", 1, false, 81},
       0,
       true,
       81,
       true,
       false,
       0,
       vis + Compare() +
           Trace{"utils.host_new_handle(16)", "PF_GetCurrentState", "utils.strcpy",
                 "host_dispose_handle"} +
           LeftoverDisposals()},
      {"no handle for the new snapshot",
       {"utils.host_new_handle", 1, false, 0},
       0,
       true,
       PF_Err_NONE,
       false,
       false,
       1,
       vis + Compare() + Trace{"utils.host_new_handle(16)"} + Releases()},
      {"effect release refused",
       {"AEGP_DisposeEffect", 1, false, 82},
       0,
       true,
       82,
       false,
       true,
       1,
       vis + Compare() + Capture() +
           Trace{"AEGP_DisposeEffect()", "AEGP_DisposeStream(5)", "AEGP_DisposeStream(4)",
                 "AEGP_DisposeStream(3)"}},
      {"End release refused",
       {"AEGP_DisposeStream", 2, false, 83},
       1,
       false,
       83,
       false,
       false,
       1,
       // Per's release is skipped; Per is given back on the way out all the same.
       vis + Compare() + Releases()},
  };
  for (const PassFailureCase& c : cases) {
    headless::Instance& instance = NewInstanceWithSnapshot();
    PF_Handle old = instance.sequence_data;
    const std::vector<unsigned char> old_bytes = host_->handles().Bytes(old);
    // Set after the instance is made, because a pass that succeeds writes 1 into the flag.
    SetReady(c.ready_before);
    if (c.changed) instance.values.Set(PARAM_SPLIT, 7);
    headless::Command command = Prepared(instance);
    command.out_data.out_flags = 0x4001;
    std::snprintf(command.out_data.return_msg, 8, "keep");
    // Added last, so that the occurrence number counts calls of this pass and not those that
    // prepared the snapshot.
    host_->faults().Add(c.fault);
    EXPECT_EQ(host_->Run(command), c.result) << c.label;
    host_->faults().Clear();

    EXPECT_THAT(ServiceTrace(host_->log()), ElementsAreArray(c.trace)) << c.label;
    EXPECT_STREQ(command.out_data.return_msg, c.error_text ? "ERROR" : "keep") << c.label;
    // The flags start at 0x4001. Merging gives 0x4001 | 0x20000 = 0x24001, while the error path
    // replaces them, which is why 0x4001 is gone from 0x20100.
    EXPECT_EQ(command.out_data.out_flags, c.error_text ? 0x20100 : 0x24001) << c.label;
    EXPECT_EQ(ReadGlobalRecord().ready, c.ready_after) << c.label;
    if (c.renewed) {
      EXPECT_NE(instance.sequence_data, old) << c.label;
      EXPECT_FALSE(host_->handles().IsLive(old)) << c.label;
    } else {
      EXPECT_EQ(instance.sequence_data, old) << c.label;
      // The bytes are checked as well as the handle, because a failed capture must not have
      // written into the old block.
      EXPECT_EQ(host_->handles().Bytes(old), old_bytes) << c.label;
    }
    EXPECT_EQ(host_->aegp().LiveCount(), 0) << c.label;
    EXPECT_THAT(host_->Violations(), IsEmpty()) << c.label;
  }
}

// Each row names one suite the host refuses and the calls that still happen before and after the
// refusal.
struct MissingSuiteCase {
  const char* label;
  std::string suite;  // "name/version"
  bool initial_form;  // the first pass after setup, else a snapshot is in place
  A_Boolean ready_after;
  Trace trace;
};

// The missing suite ends the pass where it is first needed: no REFRESH_UI, no text.
TEST_P(UpdateParameterUITest, AMissingSuiteEndsThePassAndWhatWasObtainedIsGivenBack) {
  // The first four entries obtain the effect and stream references, so the dynamic stream row ends
  // before any flag is set. In the last row the new handle already exists when the parameter suite
  // is found missing, so it is disposed of while the initial form stays in place.
  const Trace vis = Visibility();
  const std::vector<MissingSuiteCase> cases = {
      {"PF interface", "AEGP PF Interface Suite/1", false, 0, {}},
      {"stream", "AEGP Stream Suite/7", false, 0, {vis[0], "AEGP_DisposeEffect()"}},
      {"dynamic stream", "AEGP Dynamic Stream Suite/2", false, 0,
       Trace(vis.begin(), vis.begin() + 4) + LeftoverDisposals()},
      {"handle", HandleSuiteName(), false, 0, vis + LeftoverDisposals()},
      {"param utils", ParamUtilsSuiteName(), false, 0,
       vis + Trace{"host_get_handle_size"} + LeftoverDisposals()},
      {"param utils, first pass", ParamUtilsSuiteName(), true, 0,
       vis + Trace{"host_get_handle_size", "utils.host_new_handle(16)", "host_dispose_handle"} +
           LeftoverDisposals()},
  };
  for (const MissingSuiteCase& c : cases) {
    headless::Instance& instance = c.initial_form ? NewSetUpInstance() : NewInstanceWithSnapshot();
    PF_Handle old = instance.sequence_data;
    // Starting from 0 makes it visible that the pass ended before the point where it would set
    // ready to 1.
    SetReady(0);
    headless::Command command = Prepared(instance);
    command.out_data.out_flags = 0x4001;
    // Split at the last slash: "AEGP Stream Suite/7" gives the name "AEGP Stream Suite" and
    // version 7.
    const std::size_t slash = c.suite.rfind('/');
    host_->faults().RefuseSuite(c.suite.substr(0, slash), std::stoi(c.suite.substr(slash + 1)));
    EXPECT_EQ(host_->Run(command), PF_Err_BAD_CALLBACK_PARAM) << c.label;
    host_->faults().Clear();

    EXPECT_THAT(ServiceTrace(host_->log()), ElementsAreArray(c.trace)) << c.label;
    EXPECT_EQ(command.out_data.out_flags, 0x4001) << c.label;
    EXPECT_STREQ(command.out_data.return_msg, "") << c.label;
    EXPECT_EQ(ReadGlobalRecord().ready, c.ready_after) << c.label;
    EXPECT_EQ(instance.sequence_data, old) << c.label;
    EXPECT_EQ(host_->aegp().LiveCount(), 0) << c.label;
  }
}

// Without the effect suite the effect reference cannot be given back: the one leak there is,
// and the host says so.
TEST_P(UpdateParameterUITest, AMissingEffectSuiteLeavesOnlyTheEffectReference) {
  headless::Instance& instance = NewInstanceWithSnapshot();
  headless::Command command = Prepared(instance);
  // This suite is needed only at the release phase, so the visibility and comparison calls are all
  // made before the refusal takes effect.
  host_->faults().RefuseSuite(kAEGPEffectSuite, 2);
  EXPECT_EQ(host_->Run(command), PF_Err_BAD_CALLBACK_PARAM);
  host_->faults().Clear();
  EXPECT_THAT(ServiceTrace(host_->log()),
              ElementsAreArray(Visibility() + Compare() +
                               Trace{"AEGP_DisposeStream(5)", "AEGP_DisposeStream(4)",
                                     "AEGP_DisposeStream(3)"}));
  EXPECT_EQ(command.out_data.out_flags, 0);
  EXPECT_EQ(ReadGlobalRecord().ready, 1);
  // The three streams are given back through the stream suite, which is available, so exactly one
  // reference remains.
  EXPECT_EQ(host_->aegp().LiveCount(), 1);
  EXPECT_THAT(host_->Violations(),
              ElementsAre(AllOf(HasSubstr("the effect reference"),
                                HasSubstr("obtained during UPDATE_PARAMS_UI was not disposed of"),
                                HasSubstr("AEGP_DisposeEffect"))));
  // The expected report has been checked and is removed, so it can't be taken for a violation
  // later on.
  host_->reporter().Clear();
}

struct SameCallsCase {
  const char* label;
  A_long mode;
  bool snapshot;  // else the initial form
  bool changed;
  const char* failing_op;  // or null
};

// Each row runs twice, once per command, on separate instances brought to the same state. The two
// outcomes are compared with each other and not with fixed values, so the test holds whatever the
// pass does as long as both commands do the same.
TEST_P(UpdateParameterUITest, CommandsThirteenAndFourteenMakeTheSameCalls) {
  const SameCallsCase cases[] = {
      {"first pass", 1, false, false, nullptr},
      {"no change", 1, true, false, nullptr},
      {"a change", 1, true, true, nullptr},
      {"Current mode", 2, true, true, nullptr},
      {"comparison fails", 1, true, false, "PF_HasParamChanged"},
      {"stream refused", 2, true, false, "AEGP_GetNewEffectStreamByIndex"},
  };
  for (const SameCallsCase& c : cases) {
    // Holds only what can be compared across instances. Handles differ between the two runs, so it
    // records whether the snapshot was renewed, not which handle resulted.
    struct Outcome {
      PF_Err result;
      std::vector<std::string> calls;
      A_long out_flags;
      std::string return_msg;
      bool renewed;
      std::vector<bool> hidden;
    };
    std::vector<Outcome> outcomes;
    for (PF_Cmd cmd : {PF_Cmd_USER_CHANGED_PARAM, PF_Cmd_UPDATE_PARAMS_UI}) {
      headless::Instance& instance = c.snapshot ? NewInstanceWithSnapshot() : NewSetUpInstance();
      PF_Handle old = instance.sequence_data;
      instance.values.Set(PARAM_MODE, c.mode);
      if (c.changed) instance.values.Set(PARAM_SPLIT, 3);
      // The snapshot was taken before Mode was set, so switching to Current would itself count as
      // a change. An extra pass absorbs it, and old is read again. Where the row wants a change,
      // Split then moves from 3, now part of the snapshot, to 4.
      if (c.snapshot && c.mode != 1) {
        ASSERT_EQ(host_->Send(PF_Cmd_UPDATE_PARAMS_UI, &instance), PF_Err_NONE);
        old = instance.sequence_data;
        if (c.changed) instance.values.Set(PARAM_SPLIT, 4);
      }
      headless::Command command = Prepared(instance, cmd);
      if (c.failing_op != nullptr) host_->faults().Add({c.failing_op, 1, false, 90});
      const PF_Err result = host_->Run(command);
      host_->faults().Clear();
      outcomes.push_back(
          {result,
           velm_test::CanonicalCalls(host_->log()),
           command.out_data.out_flags,
           command.out_data.return_msg,
           instance.sequence_data != old,
           {host_->aegp().Hidden(instance, PARAM_START), host_->aegp().Hidden(instance, PARAM_END),
            host_->aegp().Hidden(instance, PARAM_PER)}});
    }
    EXPECT_EQ(outcomes[0].result, outcomes[1].result) << c.label;
    EXPECT_EQ(outcomes[0].calls, outcomes[1].calls) << c.label;
    EXPECT_EQ(outcomes[0].out_flags, outcomes[1].out_flags) << c.label;
    EXPECT_EQ(outcomes[0].return_msg, outcomes[1].return_msg) << c.label;
    EXPECT_EQ(outcomes[0].renewed, outcomes[1].renewed) << c.label;
    EXPECT_EQ(outcomes[0].hidden, outcomes[1].hidden) << c.label;
  }
}

VELM_INSTANTIATE_FOR_BOTH_VARIANTS(UpdateParameterUITest);

// Global setup that could not lock its record leaves no global data: the pass still shows the
// right controls, has no plug-in id to give (and the host says so), and, with no record saying
// it is ready, captures a snapshot on every pass.
class NoGlobalDataTest : public velm_test::PluginTest {};

TEST_P(NoGlobalDataTest, ThePassRunsWithoutReachingThroughANullHandle) {
  // Failing the first lock makes global setup dispose of its record and still return no error,
  // which leaves the host without global data.
  host_->faults().Add({"host_lock_handle", 1, false, 0});
  ASSERT_EQ(host_->Send(PF_Cmd_GLOBAL_SETUP), PF_Err_NONE);
  // Sequence setup locks a handle as well, so the fault is lifted before the instance is set up.
  host_->faults().Clear();
  ASSERT_EQ(host_->global_data(), nullptr);
  ASSERT_EQ(host_->Send(PF_Cmd_PARAMS_SETUP), PF_Err_NONE);
  headless::Instance& instance = host_->NewInstance();
  // Current mode needs Start and End hidden, which they are not at the outset, so the checks below
  // prove that the pass really set the flags.
  instance.values.Set(PARAM_MODE, 2);
  ASSERT_EQ(host_->Send(PF_Cmd_SEQUENCE_SETUP, &instance), PF_Err_NONE);

  // Two passes are needed: the first starts from the initial form, the second from a full snapshot
  // with no control changed.
  for (int pass = 0; pass < 2; ++pass) {
    PF_Handle old = instance.sequence_data;
    headless::Command command = host_->Prepare(PF_Cmd_UPDATE_PARAMS_UI, &instance);
    host_->log().Clear();
    EXPECT_EQ(host_->Run(command), PF_Err_NONE) << "pass " << pass;
    // With no record to read an id from, the pass hands over 0 and carries on.
    EXPECT_EQ(host_->log().Calls("AEGP_GetNewEffectForEffect").at(0).args,
              std::vector<std::int64_t>{0});
    EXPECT_TRUE(host_->aegp().Hidden(instance, PARAM_START));
    EXPECT_TRUE(host_->aegp().Hidden(instance, PARAM_END));
    EXPECT_FALSE(host_->aegp().Hidden(instance, PARAM_PER));
    EXPECT_NE(instance.sequence_data, old) << "pass " << pass << " renews the snapshot";
    // The first pass skips the comparison because of the one-byte form. The second makes it and
    // finds nothing changed, yet renews the snapshot, since no record says ready.
    EXPECT_EQ(host_->log().Count("PF_HasParamChanged"), pass == 0 ? 0 : 1);
    EXPECT_EQ(command.out_data.out_flags, 0x20000);
  }
  // One report for each AEGP call that takes an id: the effect and three streams, per pass.
  EXPECT_THAT(host_->Violations(),
              AllOf(SizeIs(8), Each(HasSubstr("plug-in id 0, which this host never handed out"))));
  host_->reporter().Clear();
}

VELM_INSTANTIATE_FOR_BOTH_VARIANTS(NoGlobalDataTest);

}  // namespace
