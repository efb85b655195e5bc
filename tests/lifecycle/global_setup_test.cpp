// Global setup: what the effect declares, the global record, registration, and every way the
// setup can fail, with nothing the plug-in made left behind.
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "lifecycle/global_record.h"
#include "tests/support/call_trace.h"
#include "tests/support/plugin_variants.h"

namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;
using velm_test::PluginTest;
using velm_test::ServiceTrace;
using velm_test::SuiteTrace;

// Checks global setup from the outside, through the host's call log, its handle table and the
// command's output fields. The success test uses the fixture's host; the table tests build a host
// for each row, because registration, faults and live handles would otherwise carry over from one
// row to the next.
class GlobalSetupTest : public PluginTest {
 protected:
  // The two variants ask for different versions of the same suite, so expected suite traces are
  // built from this name.
  std::string HandleSuiteName() const {
    return std::string("PF Handle Suite/") + (Is32() ? "1" : "2");
  }
};

TEST_P(GlobalSetupTest, KeepsTheRecordAndRegistersUnderItsName) {
  // Prepare and Run are used apart, where Send would do both, so that out_data can be read after
  // the call.
  headless::Command command = host_->Prepare(PF_Cmd_GLOBAL_SETUP);
  ASSERT_EQ(host_->Run(command), PF_Err_NONE);

  // Registration falls between lock and unlock because the id it yields is stored in the locked
  // record.
  EXPECT_THAT(ServiceTrace(host_->log()),
              ElementsAre("host_new_handle(8)", "host_lock_handle", "AEGP_RegisterWithAEGP(0)",
                          "host_unlock_handle"));
  EXPECT_THAT(SuiteTrace(host_->log()),
              ElementsAre("acquire " + HandleSuiteName(), "acquire AEGP Utility Suite/7",
                          "release " + HandleSuiteName(), "release AEGP Utility Suite/7"));
  EXPECT_EQ(host_->log().Calls("AEGP_RegisterWithAEGP").at(0).text, "Error!");

  PF_Handle global = command.out_data.global_data;
  ASSERT_NE(global, nullptr);
  EXPECT_EQ(host_->global_data(), global);
  EXPECT_EQ(host_->handles().LockCount(global), 0) << "the record is unlocked after writing";
  const std::vector<unsigned char> bytes = host_->handles().Bytes(global);
  // The size must match before the copy below, which reads sizeof record bytes from the vector.
  ASSERT_EQ(bytes.size(), sizeof(velm::GlobalRecord));
  velm::GlobalRecord record;
  std::memcpy(&record, bytes.data(), sizeof record);
  EXPECT_EQ(record.ready, 1);
  EXPECT_EQ(record.plugin_id, headless::AegpRegistry::kFirstPluginId);
  EXPECT_EQ(host_->aegp().NameOf(record.plugin_id), "Error!");
}

struct FlagsCase {
  A_long out_flags_before;
  A_long out_flags2_before;
};

TEST_P(GlobalSetupTest, DeclaresVersionAndFlagsKeepingEveryBitTheHostSet) {
  // The flags are merged with OR: 0x20100 becomes 0x6020142, and -1 stays -1. The last row lacks
  // 0x42 and 0x1400 but has the rest, so it ends as 0x7FF0FFFF and 0x5FFF.
  const FlagsCase cases[] = {{0, 0},   {0x1, 0x1},          {0x20100, 0x2}, {0x6000042, 0x1400},
                             {-1, -1}, {0x7FF0FFBD, 0x4BFF}};
  for (const FlagsCase& c : cases) {
    headless::Host host(GetParam().path);
    headless::Command command = host.Prepare(PF_Cmd_GLOBAL_SETUP);
    // Unlike the flags, the version is assigned, so nothing of this value may survive.
    command.out_data.my_version = 0xDEAD;
    command.out_data.out_flags = c.out_flags_before;
    command.out_data.out_flags2 = c.out_flags2_before;
    EXPECT_EQ(host.Run(command), PF_Err_NONE);
    EXPECT_EQ(command.out_data.my_version, 0x80601u);
    EXPECT_EQ(command.out_data.out_flags, c.out_flags_before | 0x6000042)
        << std::hex << "before 0x" << c.out_flags_before;
    EXPECT_EQ(command.out_data.out_flags2, c.out_flags2_before | 0x1400)
        << std::hex << "before 0x" << c.out_flags2_before;
    EXPECT_THAT(host.Violations(), IsEmpty());
  }
}

struct FailureCase {
  const char* label;
  // Runs after the command is prepared, so a row can either plant a fault in the host or alter the
  // command itself.
  std::function<void(headless::Host&, headless::Command&, bool is32)> arrange;
  PF_Err result;
  bool declares;  // version and flags written
  std::vector<std::string> trace;
};

// Every failure leaves out_data->global_data as the host set it and no handle of the plug-in's
// alive: the host's leak check would report one.
TEST_P(GlobalSetupTest, EachFailureKeepsTheFirstErrorAndLeavesNothingBehind) {
  const std::vector<FailureCase> cases = {
      {"handle not made",
       [](headless::Host& host, headless::Command&, bool) {
         // The fault names a call, which occurrence of it fails and, last, what it returns: here
         // the first request for a handle yields null.
         host.faults().Add({"host_new_handle", 1, false, 0});
       },
       PF_Err_INTERNAL_STRUCT_DAMAGED,
       true,
       {"host_new_handle(8)"}},
      {"handle not locked",
       [](headless::Host& host, headless::Command&, bool) {
         // A null lock is not reported as an error, yet the new handle is still unlocked and
         // disposed of and global_data is not set.
         host.faults().Add({"host_lock_handle", 1, false, 0});
       },
       PF_Err_NONE,
       true,
       {"host_new_handle(8)", "host_lock_handle", "host_unlock_handle", "host_dispose_handle"}},
      {"registration refused",
       [](headless::Host& host, headless::Command&, bool) {
         // The host's own code comes back unchanged, and the record made for the id is given up.
         host.faults().Add({"AEGP_RegisterWithAEGP", 1, false, 1234});
       },
       1234,
       true,
       {"host_new_handle(8)", "host_lock_handle", "AEGP_RegisterWithAEGP(0)", "host_unlock_handle",
        "host_dispose_handle"}},
      {"utility suite missing",
       [](headless::Host& host, headless::Command&, bool) {
         // The suite is first needed after the record is locked, so the handle has to be unwound
         // although registration was never called.
         host.faults().RefuseSuite(kAEGPUtilitySuite, 7);
       },
       PF_Err_BAD_CALLBACK_PARAM,
       true,
       {"host_new_handle(8)", "host_lock_handle", "host_unlock_handle", "host_dispose_handle"}},
      {"handle suite missing",
       [](headless::Host& host, headless::Command&, bool is32) {
         // Version and flags are written before the handle suite is asked for, so they are
         // declared even here.
         host.faults().RefuseSuite(kPFHandleSuite, is32 ? 1 : 2);
       },
       PF_Err_BAD_CALLBACK_PARAM,
       true,
       {}},
      {"no basic suite",
       [](headless::Host&, headless::Command& command, bool) {
         // Without the basic suite setup stops before declaring anything, which makes this the one
         // row with declares false.
         command.in_data.pica_basicP = nullptr;
       },
       PF_Err_BAD_CALLBACK_PARAM,
       false,
       {}},
  };
  for (const FailureCase& c : cases) {
    headless::Host host(GetParam().path);
    headless::Command command = host.Prepare(PF_Cmd_GLOBAL_SETUP);
    // A live handle stands in the output field beforehand, so a setup that wrote null there would
    // be told apart from one that left the field alone.
    PF_Handle host_set = host.handles().New(4, 0);
    command.out_data.global_data = host_set;
    command.out_data.my_version = 0xDEAD;
    command.out_data.out_flags = 0x1;
    command.out_data.out_flags2 = 0x2;
    c.arrange(host, command, Is32());
    EXPECT_EQ(host.Run(command), c.result) << c.label;
    EXPECT_EQ(command.out_data.global_data, host_set) << c.label;
    EXPECT_EQ(command.out_data.my_version, c.declares ? 0x80601u : 0xDEADu) << c.label;
    // With 0x1 and 0x2 set beforehand, the merged values are 0x1 | 0x6000042 = 0x6000043 and 0x2 |
    // 0x1400 = 0x1402.
    EXPECT_EQ(command.out_data.out_flags, c.declares ? 0x6000043 : 0x1) << c.label;
    EXPECT_EQ(command.out_data.out_flags2, c.declares ? 0x1402 : 0x2) << c.label;
    EXPECT_THAT(ServiceTrace(host.log()), ElementsAreArray(c.trace)) << c.label;
    EXPECT_STREQ(command.out_data.return_msg, "") << c.label;
    EXPECT_THAT(host.handles().Live(), ElementsAre(host_set)) << c.label;
    EXPECT_THAT(host.Violations(), IsEmpty()) << c.label;
  }
}

VELM_INSTANTIATE_FOR_BOTH_VARIANTS(GlobalSetupTest);

}  // namespace
