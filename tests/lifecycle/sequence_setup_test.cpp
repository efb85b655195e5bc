// Sequence setup, resetup and setdown: the initial form, what happens to the handle passed in,
// and every failure, with nothing of the plug-in's left behind and nothing dangling.
#include <functional>
#include <string>
#include <vector>

#include "tests/support/call_trace.h"
#include "tests/support/effect_fixture.h"

namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;
using velm_test::EffectTest;
using velm_test::ServiceTrace;
using velm_test::SuiteTrace;

// Covers the two commands that put the one-byte initial form in place. Both make, lock, fill and
// unlock a new handle; when sequence data is passed in, it is disposed of first by a nested
// setdown. The tests read the result from out_data, the handle table and the log, which is cleared
// just before the run so that it holds the calls of that command alone.
class SequenceSetupTest : public EffectTest {};

TEST_P(SequenceSetupTest, SetupLeavesTheOneByteInitialForm) {
  headless::Instance& instance = host_->NewInstance();
  headless::Command command = host_->Prepare(PF_Cmd_SEQUENCE_SETUP, &instance);
  host_->log().Clear();
  ASSERT_EQ(host_->Run(command), PF_Err_NONE);
  PF_Handle made = command.out_data.sequence_data;
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(instance.sequence_data, made);
  // The single zero byte carries no parameter state. Its length is what later tells the parameter
  // pass that there is nothing to compare with yet.
  EXPECT_EQ(host_->handles().Bytes(made), std::vector<unsigned char>{0});
  EXPECT_EQ(host_->handles().LockCount(made), 0);
  EXPECT_THAT(ServiceTrace(host_->log()),
              ElementsAre("host_new_handle(1)", "host_lock_handle", "host_unlock_handle"));
  EXPECT_THAT(SuiteTrace(host_->log()),
              ElementsAre("acquire " + HandleSuiteName(), "release " + HandleSuiteName()));
  EXPECT_EQ(command.out_data.out_flags, 0);
  EXPECT_STREQ(command.out_data.return_msg, "");
}

struct ReplaceCase {
  const char* label;
  PF_Cmd cmd;
  bool snapshot_in_place;  // else the initial form
  bool fresh_instance;     // a setup that arrives with sequence data on a new instance
};

// Setup and resetup behave alike here: what decides is whether sequence data arrives, not which
// command brings it.
TEST_P(SequenceSetupTest, ResetupDisposesOfWhatWasPassedInAndStartsAgain) {
  const ReplaceCase cases[] = {
      {"resetup over the initial form", PF_Cmd_SEQUENCE_RESETUP, false, false},
      {"resetup over a snapshot", PF_Cmd_SEQUENCE_RESETUP, true, false},
      {"setup with sequence data passed in", PF_Cmd_SEQUENCE_SETUP, true, true},
  };
  for (const ReplaceCase& c : cases) {
    headless::Instance& instance =
        c.snapshot_in_place ? NewInstanceWithSnapshot() : NewSetUpInstance();
    PF_Handle old = instance.sequence_data;
    // In the last row the first instance merely supplies a snapshot, and the command runs for a
    // second, new one.
    headless::Instance& target = c.fresh_instance ? host_->NewInstance() : instance;
    headless::Command command = host_->Prepare(c.cmd, &target);
    if (c.fresh_instance) {
      // The host hands the new instance the other one's data; only this instance holds it now.
      command.in_data.sequence_data = command.out_data.sequence_data = old;
      // Ownership moves with the handle. Were it left here too, this instance would keep a handle
      // that the run is about to dispose of.
      instance.sequence_data = nullptr;
    }
    host_->log().Clear();
    ASSERT_EQ(host_->Run(command), PF_Err_NONE) << c.label;

    // The old handle goes before the new one is made, so this check and the inequality below rely
    // on the test host not handing out the same handle value again.
    EXPECT_FALSE(host_->handles().IsLive(old)) << c.label;
    PF_Handle made = command.out_data.sequence_data;
    ASSERT_NE(made, nullptr) << c.label;
    EXPECT_NE(made, old) << c.label;
    EXPECT_EQ(host_->handles().Bytes(made), std::vector<unsigned char>{0}) << c.label;
    EXPECT_THAT(ServiceTrace(host_->log()), ElementsAre("host_dispose_handle", "host_new_handle(1)",
                                                        "host_lock_handle", "host_unlock_handle"))
        << c.label;
    // The trace gives only the call's name; the argument proves that it was the passed-in handle
    // that was disposed of.
    EXPECT_EQ(host_->log().Calls("host_dispose_handle").at(0).args.at(0),
              reinterpret_cast<std::intptr_t>(old))
        << c.label;
    // The nested setdown has a suite cache of its own, closed before setup needs the suite.
    EXPECT_THAT(SuiteTrace(host_->log()),
                ElementsAre("acquire " + HandleSuiteName(), "release " + HandleSuiteName(),
                            "acquire " + HandleSuiteName(), "release " + HandleSuiteName()))
        << c.label;
  }
}

// One row describes a failing setup or resetup. old_disposed and out_cleared go together in the
// table: once the old handle is gone, the output field must be null, or the host would keep a
// dangling handle.
struct SetupFailureCase {
  const char* label;
  bool resetup;
  std::function<void(headless::Host&, headless::Command&, bool is32)> arrange;
  PF_Err result;
  bool old_disposed;
  bool out_cleared;  // else out_data->sequence_data stays as the host set it
  std::vector<std::string> trace;
};

TEST_P(SequenceSetupTest, EachFailureLeavesNoHandleAliveOrDangling) {
  const auto fail = [](const char* op) {
    // op is captured by value because the returned function outlives this call. The trailing 0
    // makes the chosen handle call return null.
    return [op](headless::Host& host, headless::Command&, bool) {
      host.faults().Add({op, 1, false, 0});
    };
  };
  const auto refuse_handle_suite = [](headless::Host& host, headless::Command&, bool is32) {
    host.faults().RefuseSuite(kPFHandleSuite, is32 ? 1 : 2);
  };
  const auto no_basic = [](headless::Host&, headless::Command& command, bool) {
    command.in_data.pica_basicP = nullptr;
  };
  // A handle that can't be made gives PF_Err_OUT_OF_MEMORY. One that can't be locked gives no
  // error and is disposed of without an unlock, unlike the global record, which is unlocked even
  // then. The suite and basic-suite rows that fail at the first step leave the old data untouched.
  const std::vector<SetupFailureCase> cases = {
      {"setup, handle not made",
       false,
       fail("host_new_handle"),
       PF_Err_OUT_OF_MEMORY,
       false,
       false,
       {"host_new_handle(1)"}},
      {"setup, handle not locked",
       false,
       fail("host_lock_handle"),
       PF_Err_NONE,
       false,
       false,
       {"host_new_handle(1)", "host_lock_handle", "host_dispose_handle"}},
      {"setup, handle suite missing",
       false,
       refuse_handle_suite,
       PF_Err_BAD_CALLBACK_PARAM,
       false,
       false,
       {}},
      {"resetup, handle not made",
       true,
       fail("host_new_handle"),
       PF_Err_OUT_OF_MEMORY,
       true,
       true,
       {"host_dispose_handle", "host_new_handle(1)"}},
      {"resetup, handle not locked",
       true,
       fail("host_lock_handle"),
       PF_Err_NONE,
       true,
       true,
       {"host_dispose_handle", "host_new_handle(1)", "host_lock_handle", "host_dispose_handle"}},
      {"resetup, handle suite refused after the old one is gone",
       true,
       [](headless::Host& host, headless::Command&, bool) {
         // The nested setdown makes the first acquisition and succeeds; the second, for the new
         // handle, is refused. The refusal's own code 1 is not passed on: the result is
         // PF_Err_BAD_CALLBACK_PARAM.
         host.faults().Add({"AcquireSuite", 2, false, 1});
       },
       PF_Err_BAD_CALLBACK_PARAM,
       true,
       true,
       {"host_dispose_handle"}},
      {"resetup, handle suite missing",
       true,
       refuse_handle_suite,
       PF_Err_BAD_CALLBACK_PARAM,
       false,
       false,
       {}},
      {"resetup, no basic suite", true, no_basic, PF_Err_BAD_CALLBACK_PARAM, false, false, {}},
  };
  for (const SetupFailureCase& c : cases) {
    // A setup row starts from an instance without any sequence data, so old is null there.
    headless::Instance& instance = c.resetup ? NewInstanceWithSnapshot() : host_->NewInstance();
    PF_Handle old = instance.sequence_data;
    headless::Command command =
        host_->Prepare(c.resetup ? PF_Cmd_SEQUENCE_RESETUP : PF_Cmd_SEQUENCE_SETUP, &instance);
    // Instances from earlier rows keep their handles, so the check below compares with this count
    // and not with a fixed number.
    const std::vector<PF_Handle> live_before = host_->handles().Live();
    // Making the instance has already called the operations the table names, so old faults and log
    // entries go before the row's fault is planted.
    host_->faults().Clear();
    host_->log().Clear();
    c.arrange(*host_, command, Is32());
    EXPECT_EQ(host_->Run(command), c.result) << c.label;
    host_->faults().Clear();

    // For a setup row both outcomes are null, since old is null; the distinction matters for
    // resetup.
    EXPECT_EQ(command.out_data.sequence_data, c.out_cleared ? nullptr : old) << c.label;
    if (old != nullptr) {
      EXPECT_EQ(host_->handles().IsLive(old), !c.old_disposed) << c.label;
    }
    // A resetup that got past the disposal ends with one handle fewer than before; any other
    // failure ends with the same number.
    EXPECT_EQ(host_->handles().Live().size(), live_before.size() - (c.old_disposed ? 1 : 0))
        << c.label << ": a handle made by the failed setup is still alive";
    EXPECT_THAT(ServiceTrace(host_->log()), ElementsAreArray(c.trace)) << c.label;
    EXPECT_EQ(command.out_data.out_flags, 0) << c.label;
    EXPECT_STREQ(command.out_data.return_msg, "") << c.label;
  }
}

struct SetdownCase {
  const char* label;
  bool with_data;
  bool basic_present;
};

class SequenceSetdownTest : public EffectTest {};

// Whether there is data is decided before any suite is looked for, so the last row succeeds
// without a basic suite, where a resetup holding data fails.
TEST_P(SequenceSetdownTest, DisposesOfTheDataOrDoesNothingAtAll) {
  const SetdownCase cases[] = {
      {"initial form", true, true},
      {"no sequence data", false, true},
      {"no sequence data and no basic suite", false, false},
  };
  for (const SetdownCase& c : cases) {
    headless::Instance& instance = NewSetUpInstance();
    if (!c.with_data) {
      // Disposed of through the host's table, not by a command, and then nulled so that Prepare
      // passes no stale handle on.
      host_->handles().Dispose(instance.sequence_data);
      instance.sequence_data = nullptr;
    }
    PF_Handle data = instance.sequence_data;
    headless::Command command = host_->Prepare(PF_Cmd_SEQUENCE_SETDOWN, &instance);
    if (!c.basic_present) command.in_data.pica_basicP = nullptr;
    host_->log().Clear();
    EXPECT_EQ(host_->Run(command), PF_Err_NONE) << c.label;
    // The fields are compared as plain values. In the first row they name a handle already
    // disposed of, so they must not be dereferenced here.
    EXPECT_EQ(command.in_data.sequence_data, data) << c.label << ": in_data is not cleared";
    EXPECT_EQ(command.out_data.sequence_data, data) << c.label << ": out_data is not cleared";
    if (c.with_data) {
      EXPECT_FALSE(host_->handles().IsLive(data)) << c.label;
      EXPECT_THAT(ServiceTrace(host_->log()), ElementsAre("host_dispose_handle")) << c.label;
      EXPECT_THAT(SuiteTrace(host_->log()),
                  ElementsAre("acquire " + HandleSuiteName(), "release " + HandleSuiteName()))
          << c.label;
    } else {
      // Ops covers suite traffic as well as service calls, so an acquire and release pair would
      // also fail this.
      EXPECT_THAT(host_->log().Ops(), IsEmpty()) << c.label << ": no suite, no call";
    }
  }
}

VELM_INSTANTIATE_FOR_BOTH_VARIANTS(SequenceSetupTest);
VELM_INSTANTIATE_FOR_BOTH_VARIANTS(SequenceSetdownTest);

}  // namespace
