// Commands the effect does not handle, and the completely-general text copy.
#include <cstring>
#include <string>

#include "tests/support/conformance.h"
#include "tests/support/plugin_variants.h"

namespace {

using velm_test::PluginTest;

class DispatchTest : public PluginTest {};

TEST_P(DispatchTest, UnhandledCommandsSucceedAndTouchNothing) {
  // The helper returns a list of problems instead of asserting itself, so a failure prints each
  // entry.
  EXPECT_THAT(velm_test::UnhandledCommandProblems(*host_), ::testing::IsEmpty());
}

TEST_P(DispatchTest, AboutAndCompletelyGeneralSucceedWhenTheHostSuppliesEverything) {
  EXPECT_THAT(velm_test::InfallibleCommandProblems(*host_), ::testing::IsEmpty());
}

TEST_P(DispatchTest, NullBasicSuiteEndsACommandThatNeedsSuitesWith516) {
  headless::Command command = host_->Prepare(PF_Cmd_COMPLETELY_GENERAL);
  command.in_data.pica_basicP = nullptr;
  // A writable array, because extra is a pointer to non-const data and a string literal would not
  // convert to it.
  char text[] = "abc";
  command.extra = text;
  EXPECT_EQ(host_->Run(command), PF_Err_BAD_CALLBACK_PARAM);
  EXPECT_STREQ(command.out_data.return_msg, "");
  EXPECT_EQ(command.out_data.out_flags, 0);
}

TEST_P(DispatchTest, RefusedSuiteIsReturnedAs516WithNothingHeld) {
  host_->faults().RefuseSuite(kPFANSISuite, 1);
  headless::Command command = host_->Prepare(PF_Cmd_COMPLETELY_GENERAL);
  char text[] = "abc";
  command.extra = text;
  EXPECT_EQ(host_->Run(command), PF_Err_BAD_CALLBACK_PARAM);
  // A refused acquire hands out nothing, so a release after it would be unbalanced.
  EXPECT_EQ(host_->log().Count("ReleaseSuite"), 0);
}

struct GeneralTextCase {
  const char* label;
  std::string text;  // "<null>" sends a null extra
  std::string expected;
};

// A separate fixture, so that the text cases get a test suite name of their own; it needs its own
// instantiation at the end.
class CompletelyGeneralTest : public PluginTest {};

TEST_P(CompletelyGeneralTest, CopiesTheTextWithinReturnMsg) {
  const std::string long_text(300, 'x');
  const GeneralTextCase cases[] = {
      {"empty", "", ""},
      {"short", "abc", "abc"},
      {"exactly 255", std::string(255, 'y'), std::string(255, 'y')},
      {"300 characters", long_text, std::string(255, 'x')},
      {"null extra", "<null>", ""},
  };
  for (const GeneralTextCase& c : cases) {
    headless::Command command = host_->Prepare(PF_Cmd_COMPLETELY_GENERAL);
    // Filling the buffer with # shows whether the effect wrote and terminated the text itself. For
    // the empty and null cases a handler that left the buffer alone would otherwise pass on a
    // zeroed message.
    std::memset(command.out_data.return_msg, '#', sizeof command.out_data.return_msg);
    // The case is const and extra needs writable memory, so the text is copied. The copy must
    // outlive Run, which reads it through the raw pointer.
    std::string text = c.text;
    command.extra = c.text == "<null>" ? nullptr : text.data();
    EXPECT_EQ(host_->Run(command), PF_Err_NONE) << c.label;
    // The buffer holds 256 bytes, one of them for the terminator: 255 characters arrive whole, and
    // 300 are cut to the first 255.
    EXPECT_EQ(std::string(command.out_data.return_msg), c.expected) << c.label;
    EXPECT_EQ(command.out_data.out_flags, 0) << c.label;
  }
  // The log runs on over the whole loop, so five cases give five acquires and five releases. The
  // null extra counts too: the suite is acquired even when there is no text to copy.
  EXPECT_EQ(host_->log().Count("AcquireSuite"), 5);
  EXPECT_EQ(host_->log().Count("ReleaseSuite"), 5);
}

VELM_INSTANTIATE_FOR_BOTH_VARIANTS(DispatchTest);
VELM_INSTANTIATE_FOR_BOTH_VARIANTS(CompletelyGeneralTest);

}  // namespace
