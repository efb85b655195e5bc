// The about text of each build, and where each build takes its sprintf from.
#include <string>

#include "tests/support/plugin_variants.h"

namespace {

using velm_test::PluginTest;

class AboutTest : public PluginTest {};

// The two builds differ in the text and in the path to sprintf, so each branch below checks the
// log as well as the message.
TEST_P(AboutTest, WritesTheBuildsText) {
  headless::Command command = host_->Prepare(PF_Cmd_ABOUT);
  EXPECT_EQ(host_->Run(command), PF_Err_NONE);
  const std::string expected =
      Is32() ? "Velmorandastine, v1.0\rImagination!" : "Velmorandastine, v1.00\rImagination!";
  EXPECT_EQ(std::string(command.out_data.return_msg), expected);
  EXPECT_EQ(command.out_data.out_flags, 0);
  const auto calls = host_->log().Calls();
  ASSERT_FALSE(calls.empty());
  if (Is32()) {
    // The 32-bit build borrows sprintf from the suite, so the call must lie between an acquire and
    // its matching release. Exact order matters here: ElementsAre also fails on any extra host
    // call.
    EXPECT_THAT(host_->log().Ops(),
                ::testing::ElementsAre("AcquireSuite", "ansi_suite.sprintf", "ReleaseSuite"));
    EXPECT_EQ(calls[0].text, kPFANSISuite);
    EXPECT_EQ(calls[0].args, std::vector<std::int64_t>{1});
    EXPECT_EQ(calls[1].text, "%s, v%d.%d\r%s");
  } else {
    EXPECT_THAT(host_->log().Ops(), ::testing::ElementsAre("utils.sprintf"));
    // Three numbers follow the v here against two in the 32-bit format, which is why 1, 0, 0
    // prints as v1.00 and 1, 0 as v1.0.
    EXPECT_EQ(calls[0].text, "%s, v%d.%d%d\r%s");
  }
}

// Only the 32-bit build needs the basic suite, to acquire the ANSI suite. It must end with the
// error before any text is written, while the 64-bit build formats through the host's utils and
// still returns the full message.
TEST_P(AboutTest, WithoutBasicSuiteOnlyThe32BitBuildFails) {
  headless::Command command = host_->Prepare(PF_Cmd_ABOUT);
  command.in_data.pica_basicP = nullptr;
  const PF_Err err = host_->Run(command);
  if (Is32()) {
    EXPECT_EQ(err, PF_Err_BAD_CALLBACK_PARAM);
    EXPECT_STREQ(command.out_data.return_msg, "");
  } else {
    EXPECT_EQ(err, PF_Err_NONE);
    EXPECT_STREQ(command.out_data.return_msg, "Velmorandastine, v1.00\rImagination!");
  }
}

TEST_P(AboutTest, The32BitBuildFailsWhenTheAnsiSuiteIsRefused) {
  host_->faults().RefuseSuite(kPFANSISuite, 1);
  EXPECT_EQ(host_->Send(PF_Cmd_ABOUT), Is32() ? PF_Err_BAD_CALLBACK_PARAM : PF_Err_NONE);
}

VELM_INSTANTIATE_FOR_BOTH_VARIANTS(AboutTest);

}  // namespace
