// Plug-ins with one planted fault each: the headless host must notice every one of them.
#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "headless/driver/host.h"
#include "headless/driver/smart_request.h"
#include "tests/support/conformance.h"

namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

struct FaultCase {
  const char* fault;
  const char* path;
  const char* reported;  // what the host's report must say
};

class FixturePluginTest : public ::testing::TestWithParam<FaultCase> {};

TEST_P(FixturePluginTest, TheHostReportsThePlantedFault) {
  headless::Host host(GetParam().path);
  host.Send(PF_Cmd_ABOUT);
  EXPECT_THAT(host.Violations(), ElementsAre(HasSubstr(GetParam().reported)));
}

INSTANTIATE_TEST_SUITE_P(
    Faults, FixturePluginTest,
    ::testing::Values(
        FaultCase{"leaks_handle", VELM_FIXTURE_LEAKS_HANDLE, "is leaked: nothing holds it"},
        FaultCase{"keeps_suite", VELM_FIXTURE_KEEPS_SUITE,
                  "\"PF Handle Suite\" version 2 was acquired 1 more times than released"},
#if !(defined(_WIN32) && defined(__i386__))
        // On 32-bit Windows each library links its own DWARF unwinder, which knows only that
        // library's frames: an exception leaving the fixture ends the process before the host's
        // handler could see it, so this check can only be shown where unwinding crosses modules.
        FaultCase{"throws", VELM_FIXTURE_THROWS, "an exception escaped EntryPointFunc"},
#endif
        FaultCase{"locks_disposed", VELM_FIXTURE_LOCKS_DISPOSED,
                  "host_lock_handle was given handle"},
        FaultCase{"disposes_twice", VELM_FIXTURE_DISPOSES_TWICE,
                  "host_dispose_handle was given handle"},
        FaultCase{"writes_past_block", VELM_FIXTURE_WRITES_PAST_BLOCK,
                  "was written outside its bounds"},
        FaultCase{"overruns_return_msg", VELM_FIXTURE_OVERRUNS_RETURN_MSG,
                  "would have written 399 characters into return_msg"},
        FaultCase{"compares_short_state", VELM_FIXTURE_COMPARES_SHORT_STATE,
                  "with only 1 byte(s) of the block of handle"},
        FaultCase{"calls_wrong_slot", VELM_FIXTURE_CALLS_WRONG_SLOT,
                  "called \"AEGP Utility Suite\" v7 slot 0 (AEGP_ReportInfo), which this host "
                  "does not provide"}),
    [](const ::testing::TestParamInfo<FaultCase>& p) { return std::string(p.param.fault); });

// Faults planted in a later command: the host is taken through setup, then the command sent.
enum class Drive { kAboutAfterSetup, kRender };

struct LaterFaultCase {
  const char* fault;
  const char* path;
  Drive drive;
  const char* reported;
};

class LaterFixturePluginTest : public ::testing::TestWithParam<LaterFaultCase> {};

TEST_P(LaterFixturePluginTest, TheHostReportsThePlantedFault) {
  headless::Host host(GetParam().path);
  ASSERT_EQ(host.Send(PF_Cmd_GLOBAL_SETUP), PF_Err_NONE);
  ASSERT_EQ(host.Send(PF_Cmd_PARAMS_SETUP), PF_Err_NONE);
  if (GetParam().drive == Drive::kAboutAfterSetup) {
    host.Send(PF_Cmd_ABOUT);
  } else {
    headless::Instance& instance = host.NewInstance();
    ASSERT_EQ(host.Send(PF_Cmd_SEQUENCE_SETUP, &instance), PF_Err_NONE);
    headless::SmartRequest request(host, instance, headless::Depth::k8);
    request.input_shape = headless::WorldShape{4, 3, headless::Depth::k8};
    ASSERT_EQ(request.PreRender(), PF_Err_NONE);
    request.Render();
  }
  EXPECT_THAT(host.Violations(), ElementsAre(HasSubstr(GetParam().reported)));
}

INSTANTIATE_TEST_SUITE_P(
    Faults, LaterFixturePluginTest,
    ::testing::Values(
        LaterFaultCase{"forgets_checkin", VELM_FIXTURE_FORGETS_CHECKIN, Drive::kAboutAfterSetup,
                       "was not checked in"},
        LaterFaultCase{"reads_disposed_block", VELM_FIXTURE_READS_DISPOSED_BLOCK,
                       Drive::kAboutAfterSetup, "which is not inside any live handle block"},
        LaterFaultCase{"writes_past_output", VELM_FIXTURE_WRITES_PAST_OUTPUT, Drive::kRender,
                       "the render wrote outside the output world's pixels"},
        LaterFaultCase{"writes_into_input", VELM_FIXTURE_WRITES_INTO_INPUT, Drive::kRender,
                       "the render changed the input world's pixels"}),
    [](const ::testing::TestParamInfo<LaterFaultCase>& p) { return std::string(p.param.fault); });

// Each render of a request is judged against the input as that render was handed it: neither
// what an earlier render already changed nor what the caller changed in between is the render's.
TEST(FixturePluginTest, EachRenderIsJudgedByWhatItChangedInTheInput) {
  headless::Host host(VELM_FIXTURE_WRITES_INTO_INPUT);
  ASSERT_EQ(host.Send(PF_Cmd_GLOBAL_SETUP), PF_Err_NONE);
  ASSERT_EQ(host.Send(PF_Cmd_PARAMS_SETUP), PF_Err_NONE);
  headless::Instance& instance = host.NewInstance();
  ASSERT_EQ(host.Send(PF_Cmd_SEQUENCE_SETUP, &instance), PF_Err_NONE);
  headless::SmartRequest request(host, instance, headless::Depth::k8);
  request.input_shape = headless::WorldShape{4, 3, headless::Depth::k8};
  const auto render = [&request] {
    ASSERT_EQ(request.PreRender(), PF_Err_NONE);
    request.Render();
  };
  render();
  ASSERT_EQ(host.Violations().size(), 1u);
  render();  // writes the bytes the first render left there: no change of its own
  EXPECT_EQ(host.Violations().size(), 1u);
  *request.input()->At<PF_Pixel>(0, 0) = PF_Pixel{0, 0, 0, 0};
  render();
  EXPECT_EQ(host.Violations().size(), 2u);
}

TEST(FixturePluginTest, AFailingAboutFailsConformance) {
  headless::Host host(VELM_FIXTURE_ABOUT_FAILS);
  EXPECT_THAT(velm_test::InfallibleCommandProblems(host),
              ElementsAre(HasSubstr("ABOUT returned 4 with every service supplied")));
}

TEST(FixturePluginTest, AWrongCodeForAnUnhandledCommandFailsConformance) {
  headless::Host host(VELM_FIXTURE_WRONG_CODE);
  EXPECT_THAT(velm_test::UnhandledCommandProblems(host),
              ::testing::Contains(HasSubstr("command 2 returned 4")));
}

TEST(FixturePluginTest, ACleanPluginPassesConformance) {
  headless::Host host(VELM_FIXTURE_NONE);
  EXPECT_THAT(velm_test::UnhandledCommandProblems(host), ::testing::IsEmpty());
  EXPECT_THAT(velm_test::InfallibleCommandProblems(host), ::testing::IsEmpty());
  host.Send(PF_Cmd_ABOUT);
  EXPECT_THAT(host.Violations(), ::testing::IsEmpty());
}

}  // namespace
