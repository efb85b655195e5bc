// The library as the loader sees it: loading and unloading it does nothing of the effect's own,
// and a code thrown inside it is caught there, after every load and on any thread of the host.
#include <thread>
#include <vector>

#include "tests/support/plugin_variants.h"

namespace {

using ::testing::IsEmpty;
using velm_test::Variant;

constexpr int kLoadCycles = 3;
constexpr int kThreads = 4;

// A command whose handler opens a suite cache without a basic suite: the cache throws 516.
PF_Err SendWithoutBasicSuite(headless::Host& host) {
  headless::Command command = host.Prepare(PF_Cmd_COMPLETELY_GENERAL);
  command.in_data.pica_basicP = nullptr;
  char text[] = "abc";
  command.extra = text;
  return host.Run(command);
}

class LibraryLoadTest : public ::testing::TestWithParam<Variant> {};

TEST_P(LibraryLoadTest, LoadingAndUnloadingCallsNothingInTheHost) {
  for (int cycle = 0; cycle < kLoadCycles; ++cycle) {
    headless::Host host(GetParam().path);
    EXPECT_THAT(host.log().Ops(), IsEmpty()) << "load " << cycle;
    EXPECT_THAT(host.Violations(), IsEmpty()) << "load " << cycle;
  }
}

TEST_P(LibraryLoadTest, AThrownCodeIsCaughtInsideTheLibraryAfterEveryLoad) {
  for (int cycle = 0; cycle < kLoadCycles; ++cycle) {
    headless::Host host(GetParam().path);
    EXPECT_EQ(SendWithoutBasicSuite(host), PF_Err_BAD_CALLBACK_PARAM) << "load " << cycle;
    // The library still answers normally after the throw.
    EXPECT_EQ(host.Send(PF_Cmd_ABOUT), PF_Err_NONE) << "load " << cycle;
    EXPECT_THAT(host.Violations(), IsEmpty()) << "load " << cycle;
  }
}

TEST_P(LibraryLoadTest, AThrownCodeIsCaughtOnSeveralThreadsAtOnce) {
  std::vector<PF_Err> thrown(kThreads, PF_Err_NONE);
  std::vector<std::vector<std::string>> violations(kThreads);
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i) {
    threads.emplace_back([&, i] {
      headless::Host host(GetParam().path);
      thrown[i] = SendWithoutBasicSuite(host);
      violations[i] = host.Violations();
    });
  }
  for (std::thread& t : threads) t.join();
  for (int i = 0; i < kThreads; ++i) {
    EXPECT_EQ(thrown[i], PF_Err_BAD_CALLBACK_PARAM) << "thread " << i;
    EXPECT_THAT(violations[i], IsEmpty()) << "thread " << i;
  }
}

INSTANTIATE_TEST_SUITE_P(Variants, LibraryLoadTest, ::testing::ValuesIn(velm_test::AllVariants()),
                         velm_test::VariantName);

}  // namespace
