// An effect's life as a host drives it, from global setup to setdown, with the host's accounting
// of handles and references clean at every step and at the end.
#include <vector>

#include "tests/support/effect_fixture.h"

namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using velm::PARAM_END;
using velm::PARAM_MODE;
using velm::PARAM_PER;
using velm::PARAM_SPLIT;
using velm::PARAM_START;
using velm_test::PluginTest;

// Walks two instances of the effect through one unbroken sequence of commands on one host. Every
// step starts from the sequence data and control values the step before it left, so steps can't be
// reordered or dropped without changing what the later ones expect. PassRenews runs a pass and
// reports on the snapshot, Hidden reads back the visibility it produced.
class EffectLifeTest : public PluginTest {
 protected:
  // Sends cmd and says whether the pass made a new snapshot.
  bool PassRenews(PF_Cmd cmd, headless::Instance& instance) {
    // Comparing handle values is enough: a pass makes the new snapshot before it disposes of the
    // old one, so the two can't share a value. The 16 bytes are expected whether or not the pass
    // renewed.
    PF_Handle before = instance.sequence_data;
    EXPECT_EQ(host_->Send(cmd, &instance), PF_Err_NONE);
    EXPECT_EQ(host_->handles().Size(instance.sequence_data), 16u);
    return instance.sequence_data != before;
  }
  // The order is Start, End, Per, so Normal mode reads {false, false, true} and Current mode
  // {true, true, false}.
  std::vector<bool> Hidden(const headless::Instance& instance) const {
    return {host_->aegp().Hidden(instance, PARAM_START), host_->aegp().Hidden(instance, PARAM_END),
            host_->aegp().Hidden(instance, PARAM_PER)};
  }
  void ExpectCleanAccounts(const char* when) {
    EXPECT_THAT(host_->Violations(), IsEmpty()) << when;
    EXPECT_EQ(host_->aegp().LiveCount(), 0) << when;
    host_->CheckNoStrayHandles();
  }
};

TEST_P(EffectLifeTest, FromGlobalSetupToSetdown) {
  ASSERT_EQ(host_->Send(PF_Cmd_GLOBAL_SETUP), PF_Err_NONE);
  PF_Handle global = host_->global_data();
  ASSERT_NE(global, nullptr);
  ASSERT_EQ(host_->Send(PF_Cmd_PARAMS_SETUP), PF_Err_NONE);
  headless::Instance& first = host_->NewInstance();
  headless::Instance& second = host_->NewInstance();
  ASSERT_EQ(host_->Send(PF_Cmd_SEQUENCE_SETUP, &first), PF_Err_NONE);
  ASSERT_EQ(host_->Send(PF_Cmd_SEQUENCE_SETUP, &second), PF_Err_NONE);
  // One byte marks the initial form; a captured snapshot has 16, which is how a pass tells them
  // apart.
  EXPECT_EQ(host_->handles().Size(first.sequence_data), 1u);
  ExpectCleanAccounts("after setup");

  EXPECT_TRUE(PassRenews(PF_Cmd_UPDATE_PARAMS_UI, first)) << "the first pass captures";
  EXPECT_EQ(Hidden(first), (std::vector<bool>{false, false, true})) << "Normal mode";
  EXPECT_FALSE(PassRenews(PF_Cmd_UPDATE_PARAMS_UI, first)) << "nothing changed";

  first.values.Set(PARAM_SPLIT, 4);
  EXPECT_TRUE(PassRenews(PF_Cmd_USER_CHANGED_PARAM, first)) << "Split changed";
  EXPECT_FALSE(PassRenews(PF_Cmd_UPDATE_PARAMS_UI, first));

  first.values.Set(PARAM_MODE, 2);
  EXPECT_TRUE(PassRenews(PF_Cmd_USER_CHANGED_PARAM, first)) << "Mode changed";
  EXPECT_EQ(Hidden(first), (std::vector<bool>{true, true, false})) << "Current mode";
  // The second instance is in Normal mode too, but no pass has run for it, so even Per is still
  // visible.
  EXPECT_EQ(Hidden(second), (std::vector<bool>{false, false, false}))
      << "the other instance's controls are its own";
  EXPECT_TRUE(PassRenews(PF_Cmd_UPDATE_PARAMS_UI, second));
  EXPECT_EQ(Hidden(second), (std::vector<bool>{false, false, true}));

  first.values.Set(PARAM_MODE, 1);
  EXPECT_TRUE(PassRenews(PF_Cmd_USER_CHANGED_PARAM, first)) << "back to Normal";
  EXPECT_EQ(Hidden(first), (std::vector<bool>{false, false, true}));
  ExpectCleanAccounts("after the passes");

  // Kept by value because resetup puts a different handle into the instance.
  PF_Handle snapshot = first.sequence_data;
  ASSERT_EQ(host_->Send(PF_Cmd_SEQUENCE_RESETUP, &first), PF_Err_NONE);
  EXPECT_FALSE(host_->handles().IsLive(snapshot));
  EXPECT_EQ(host_->handles().Bytes(first.sequence_data), std::vector<unsigned char>{0});
  EXPECT_TRUE(PassRenews(PF_Cmd_UPDATE_PARAMS_UI, first)) << "a resetup starts again";
  EXPECT_FALSE(PassRenews(PF_Cmd_UPDATE_PARAMS_UI, first));

  ASSERT_EQ(host_->Send(PF_Cmd_SEQUENCE_SETDOWN, &first), PF_Err_NONE);
  ASSERT_EQ(host_->Send(PF_Cmd_SEQUENCE_SETDOWN, &second), PF_Err_NONE);
  // The plug-in leaves its data fields as they are on setdown, so this null is the host's own
  // doing.
  EXPECT_EQ(first.sequence_data, nullptr);
  EXPECT_THAT(host_->handles().Live(), ElementsAre(global)) << "only the global data remains";
  const std::vector<unsigned char> record = host_->handles().Bytes(global);
  // The record is 8 bytes and its first byte is the ready flag, still set once both instances are
  // gone.
  ASSERT_EQ(record.size(), 8u);
  EXPECT_EQ(record[0], 1) << "ready";
  ExpectCleanAccounts("at the end");
}

VELM_INSTANTIATE_FOR_BOTH_VARIANTS(EffectLifeTest);

}  // namespace
