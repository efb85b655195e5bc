// The five declared parameters, exactly, and what a refused addition leaves.
#include <cstring>

#include "params/param_ids.h"
#include "tests/support/plugin_variants.h"

namespace {

using velm_test::PluginTest;

// Compares what the plug-in handed to add_param with definitions built here byte by byte, then
// checks that a refused addition stops the setup at once.
class ParamsSetupTest : public PluginTest {};

// Every field that a declaration does not name must be zero: compare whole definitions.
PF_ParamDef Expected(PF_ParamType type, const char* name, A_long id) {
  PF_ParamDef def;
  // Cleared with memset so that padding and unused union bytes are zero as well; the memcmp in
  // ExpectSameBytes looks at those too.
  std::memset(&def, 0, sizeof def);
  def.param_type = type;
  std::strcpy(def.name, name);
  def.uu.id = id;
  return def;
}

void ExpectSameBytes(const PF_ParamDef& actual, const PF_ParamDef& expected, const char* what) {
  EXPECT_EQ(std::memcmp(&actual, &expected, sizeof actual), 0) << what << " differs";
  // Already covered by the byte comparison, but a failure here shows the differing name or id in
  // readable form.
  EXPECT_STREQ(actual.name, expected.name);
  EXPECT_EQ(actual.uu.id, expected.uu.id);
}

TEST_P(ParamsSetupTest, DeclaresFiveParametersAfterTheLayer) {
  host_->Send(PF_Cmd_GLOBAL_SETUP);
  host_->log().Clear();  // only parameter setup's calls below
  headless::Command command = host_->Prepare(PF_Cmd_PARAMS_SETUP);
  EXPECT_EQ(host_->Run(command), PF_Err_NONE);
  // The count includes the input layer at index 0, which the plug-in does not add itself: 1 + 5 =
  // 6.
  EXPECT_EQ(command.out_data.num_params, 6);
  const headless::ParamDefinitions& defs = host_->definitions();
  ASSERT_EQ(defs.Count(), 6);
  EXPECT_EQ(defs.At(velm::PARAM_INPUT).param_type, PF_Param_LAYER);

  PF_ParamDef split = Expected(PF_Param_SLIDER, "Split", 1);
  split.u.sd.valid_min = 1;
  split.u.sd.valid_max = 100;
  split.u.sd.slider_min = 1;
  split.u.sd.slider_max = 16;
  split.u.sd.dephault = split.u.sd.value = 1;
  ExpectSameBytes(defs.At(velm::PARAM_SPLIT), split, "Split");

  PF_ParamDef mode = Expected(PF_Param_POPUP, "Mode", 2);
  mode.u.pd.num_choices = 2;
  mode.u.pd.dephault = 1;
  mode.u.pd.value = 1;
  // The address of the choice text can't be known here, so it is taken from the actual definition
  // to keep the byte comparison fair. The text itself is checked separately.
  mode.u.pd.namesptr = defs.At(velm::PARAM_MODE).u.pd.namesptr;
  ExpectSameBytes(defs.At(velm::PARAM_MODE), mode, "Mode");
  EXPECT_STREQ(defs.At(velm::PARAM_MODE).u.pd.namesptr, "Normal|Current");

  for (const auto& [index, name, dephault] :
       {std::tuple{3, "Start", 0}, std::tuple{4, "End", 0x640000}}) {
    PF_ParamDef fixed = Expected(PF_Param_FIX_SLIDER, name, index);
    // 16.16 fixed point: 0x64 is 100, so 0x640000 is 100.0. The minimums stay 0 from the memset.
    fixed.u.fd.valid_max = fixed.u.fd.slider_max = 0x640000;
    fixed.u.fd.dephault = fixed.u.fd.value = dephault;
    fixed.u.fd.precision = 1;
    fixed.u.fd.display_flags = PF_ValueDisplayFlag_PERCENT;
    ExpectSameBytes(defs.At(index), fixed, name);
  }

  PF_ParamDef per = Expected(PF_Param_SLIDER, "Per", 5);
  per.u.sd.valid_min = -1000;
  per.u.sd.valid_max = 1000;
  per.u.sd.slider_min = -10;
  per.u.sd.slider_max = 10;
  per.u.sd.dephault = per.u.sd.value = 1;
  ExpectSameBytes(defs.At(velm::PARAM_PER), per, "Per");

  const auto adds = host_->log().Calls("add_param");
  ASSERT_EQ(adds.size(), 5u);
  // Index -1 appends, so the order of the calls decides each parameter's index.
  for (const auto& call : adds) EXPECT_EQ(call.args, std::vector<std::int64_t>{-1});
  EXPECT_EQ(host_->log().Count("AcquireSuite"), 0) << "parameter setup needs no suite";
}

TEST_P(ParamsSetupTest, ARefusedModeEndsSetupWithTheHostsError) {
  host_->Send(PF_Cmd_GLOBAL_SETUP);
  // Split is the first addition and Mode the second, so Split is accepted and Mode is refused.
  host_->faults().Add({"add_param", 2, false, 1234});
  headless::Command command = host_->Prepare(PF_Cmd_PARAMS_SETUP);
  // A marker value: num_params may be written only after the additions have succeeded.
  command.out_data.num_params = 77;
  EXPECT_EQ(host_->Run(command), 1234);
  EXPECT_EQ(host_->log().Count("add_param"), 2);
  EXPECT_EQ(command.out_data.num_params, 77);
  EXPECT_EQ(host_->definitions().Count(), 2) << "only the layer and Split exist";
}

VELM_INSTANTIATE_FOR_BOTH_VARIANTS(ParamsSetupTest);

}  // namespace
