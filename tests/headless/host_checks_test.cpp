// Fault plans: which call fails, and how the count restarts; and the order of commands the host
// holds a plug-in to.
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "headless/driver/host.h"
#include "headless/stores/fault_plan.h"

namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

// Exercises a bare fault plan by counting calls under two names, then sends command sequences to a
// plug-in through a host and compares the host's report with what each sequence should give. The
// sequences are data: an OrderCase lists the commands and the one complaint expected. Every case
// builds its own host, so no setup state carries over from one to the next.
TEST(FaultPlan, FailsTheNthCallAndOptionallyEveryLaterOne) {
  headless::FaultPlan plan;
  // The number is the call that fails, counted from 1 for each name, and the flag says whether
  // later calls fail too: abort fails at call 2 only, host_new_handle from call 3 on. The second
  // fault has 0 as its last field, yet Hit must still give a value for it.
  plan.Add({"abort", 2, false, 517});
  plan.Add({"host_new_handle", 3, true, 0});
  std::vector<bool> abort_fails, new_fails;
  for (int i = 0; i < 4; ++i) {
    abort_fails.push_back(plan.Hit("abort").second.has_value());
    new_fails.push_back(plan.Hit("host_new_handle").second.has_value());
  }
  EXPECT_EQ(abort_fails, (std::vector<bool>{false, true, false, false}));
  EXPECT_EQ(new_fails, (std::vector<bool>{false, false, true, true}));
  // Only the counters restart: the next abort is call 1 again, while both faults stay in the plan
  // until Clear.
  plan.ResetCounts();
  EXPECT_EQ(plan.Hit("abort").first, 1);
  EXPECT_FALSE(plan.Empty());
  plan.Clear();
  EXPECT_TRUE(plan.Empty());
}

// Commands the test sends, in order: each for the one instance, or for none.
struct OrderCase {
  const char* label;
  std::vector<PF_Cmd> commands;
  const char* reported;  // null: the order is the host's
};

// GoogleTest finds this by argument lookup and prints the label where it would otherwise dump the
// bytes of the case.
void PrintTo(const OrderCase& c, std::ostream* os) { *os << c.label; }

class CommandOrderTest : public ::testing::TestWithParam<OrderCase> {};

TEST_P(CommandOrderTest, TheHostReportsACommandSentOutOfOrder) {
  headless::Host host(VELM_FIXTURE_NONE);
  headless::Instance& instance = host.NewInstance();
  for (PF_Cmd cmd : GetParam().commands) {
    // Global and params setup go out without an instance; commands that need one all share the
    // same one, which is how a second sequence setup becomes a repeat.
    host.Send(cmd, headless::NeedsInstance(cmd) ? &instance : nullptr);
  }
  if (GetParam().reported == nullptr) {
    EXPECT_THAT(host.Violations(), IsEmpty());
  } else {
    // Exactly one report: the commands before the misplaced one must pass without complaint.
    EXPECT_THAT(host.Violations(), ElementsAre(HasSubstr(std::string("command out of order: ") +
                                                         GetParam().reported)));
  }
}

constexpr PF_Cmd kGlobal = PF_Cmd_GLOBAL_SETUP;
constexpr PF_Cmd kParams = PF_Cmd_PARAMS_SETUP;
constexpr PF_Cmd kSequence = PF_Cmd_SEQUENCE_SETUP;

// The label becomes part of the test name, so it must be unique and made of letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(
    Orders, CommandOrderTest,
    ::testing::Values(
        OrderCase{"in_order",
                  {kGlobal, kParams, kSequence, PF_Cmd_UPDATE_PARAMS_UI, PF_Cmd_SEQUENCE_SETDOWN},
                  nullptr},
        OrderCase{"params_first", {kParams}, "params setup must follow one successful global"},
        OrderCase{"global_twice", {kGlobal, kGlobal}, "global setup was sent twice"},
        OrderCase{
            "sequence_before_params", {kGlobal, kSequence}, "sequence setup before params setup"},
        OrderCase{"sequence_twice",
                  {kGlobal, kParams, kSequence, kSequence},
                  "sequence setup of an instance that was already set up"},
        OrderCase{"render_before_sequence",
                  {kGlobal, kParams, PF_Cmd_SMART_PRE_RENDER},
                  "SMART_PRE_RENDER for an instance that is not set up"},
        OrderCase{"after_setdown",
                  {kGlobal, kParams, kSequence, PF_Cmd_SEQUENCE_SETDOWN, PF_Cmd_USER_CHANGED_PARAM},
                  "USER_CHANGED_PARAM for an instance that is not set up"}),
    [](const ::testing::TestParamInfo<OrderCase>& p) { return std::string(p.param.label); });

// A check switched off is not reported; the others still are.
TEST(CommandOrder, ACheckSwitchedOffIsNotReported) {
  headless::HostOptions options;
  // The options are handed to the host when it is built, so the check has to be switched off
  // before that.
  options.strictness.Set(headless::CheckId::kCommandOrder, headless::Strictness::kOff);
  headless::Host host(VELM_FIXTURE_NONE, options);
  host.Send(PF_Cmd_PARAMS_SETUP);
  // Both commands are out of order, which is the check switched off. This one also lacks the
  // instance it needs, and that is the single check left to be raised.
  host.Send(PF_Cmd_SEQUENCE_SETUP);
  EXPECT_THAT(host.reporter().Raised(), ElementsAre(headless::CheckId::kCommandWithoutInstance));
}

}  // namespace
