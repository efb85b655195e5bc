// The fault sweep: every handled command is sent once cleanly with the call log on; then once
// more for every call it made and every way that call can fail, failing that call alone and then
// that call and every later one of its kind. Each faulted run must answer what the failure tables
// say, leave nothing behind, write only where the command may, and leave the host so that a
// clean run of the same command reproduces the clean run exactly.
#include <algorithm>
#include <iostream>

#include "tests/sweep/fault_oracle.h"
#include "tests/sweep/sweep_scenarios.h"

namespace velm_sweep {
namespace {

using ::testing::IsEmpty;

// A new host brought to the scenario's command.
Stage Staged(const Scenario& scenario, const std::string& path) {
  Stage stage;
  stage.host = std::make_unique<headless::Host>(path);
  scenario.prepare(stage);
  return stage;
}

std::vector<std::string> Untolerated(std::vector<std::string> reports,
                                     const std::vector<std::string>& tolerated) {
  reports.erase(std::remove_if(reports.begin(), reports.end(),
                               [&](const std::string& report) {
                                 return std::any_of(tolerated.begin(), tolerated.end(),
                                                    [&](const std::string& t) {
                                                      return report.find(t) != std::string::npos;
                                                    });
                               }),
                reports.end());
  return reports;
}

std::vector<std::string> Differences(const Observation& expected, const Observation& seen) {
  std::vector<std::string> differences;
  for (const auto& [key, value] : expected) {
    auto it = seen.find(key);
    if (it == seen.end() || it->second != value) differences.push_back(key);
  }
  for (const auto& [key, value] : seen) {
    if (expected.count(key) == 0) differences.push_back(key);
  }
  return differences;
}

class FaultSweepTest : public ::testing::TestWithParam<velm_test::Variant> {};

TEST_P(FaultSweepTest, EveryHostCallFailsCleanly) {
  const std::string path = GetParam().path;
  int faulted_runs = 0;
  for (const Scenario& scenario : AllScenarios(GetParam().is32)) {
    SCOPED_TRACE(scenario.name);
    Stage clean = Staged(scenario, path);
    ASSERT_FALSE(::testing::Test::HasFatalFailure());
    scenario.lead_in(clean);
    clean.host->log().Clear();
    clean.host->faults().Clear();  // occurrences count from the command's first call
    const Sent baseline = scenario.send(clean);
    const std::vector<headless::Call> calls = clean.host->log().Calls();
    ASSERT_THAT(clean.host->Violations(), IsEmpty()) << "the clean run";
    ASSERT_THAT(baseline.trespasses, IsEmpty()) << "the clean run";

    int runs = 0;
    for (const headless::Call& call : calls) {
      for (FaultKind kind : WaysToFail(call.op)) {
        for (bool and_later : {false, true}) {
          const std::string label = call.op + " #" + std::to_string(call.occurrence) +
                                    (call.text.empty() ? "" : " (" + call.text + ")") + ", " +
                                    FaultKindName(kind) +
                                    (and_later ? ", and every later one" : "");
          Stage stage = Staged(scenario, path);
          scenario.lead_in(stage);
          headless::Host& host = *stage.host;
          host.log().Clear();
          host.faults().Clear();
          host.faults().Add(headless::Fault{call.op, call.occurrence, and_later, FaultCode(kind)});
          const Sent sent = scenario.send(stage);
          host.faults().Clear();
          ++runs;

          FaultedRun run{scenario.command, call, kind, and_later, {}};
          for (const headless::Call& made : host.log().Calls(call.op)) {
            if (made.occurrence == call.occurrence ||
                (and_later && made.occurrence > call.occurrence)) {
              run.failed.push_back(made);
            }
          }
          const Expectation expected = Expect(run);
          EXPECT_EQ(sent.result, expected.result) << label;
          EXPECT_THAT(sent.trespasses, IsEmpty()) << label;
          if (expected.return_msg) {
            EXPECT_EQ(sent.return_msg, *expected.return_msg) << label;
          }
          if (expected.out_flags) {
            EXPECT_EQ(sent.out_flags, *expected.out_flags) << label;
          }
          host.CheckNoStrayHandles();
          std::vector<std::string> tolerated = expected.tolerated;
          if (!tolerated.empty())
            tolerated.push_back("is live but nothing the host keeps holds it");
          EXPECT_THAT(Untolerated(host.Violations(), tolerated), IsEmpty()) << label;
          host.reporter().Clear();

          if (!scenario.may_rerun(stage)) continue;
          // The same command again, cleanly, on what the faulted run left.
          host.reporter().SetLevel(headless::CheckId::kCommandOrder, headless::Strictness::kOff);
          scenario.lead_in(stage);
          const Sent again = scenario.send(stage);
          EXPECT_THAT(Differences(baseline.seen, again.seen), IsEmpty())
              << label << ": the clean re-run differs from the clean run";
          EXPECT_THAT(host.Violations(), IsEmpty()) << label << ", the clean re-run";
          if (::testing::Test::HasFailure()) return;
        }
      }
    }
    std::cout << "[ sweep    ] " << GetParam().name << " " << scenario.name << ": " << calls.size()
              << " call sites, " << runs << " faulted runs\n";
    EXPECT_GE(static_cast<int>(calls.size()), scenario.min_call_sites)
        << "the sweep found fewer call sites than before; a host call is no longer made";
    faulted_runs += runs;
  }
  std::cout << "[ sweep    ] " << GetParam().name << ": " << faulted_runs
            << " faulted runs in all\n";
}

INSTANTIATE_TEST_SUITE_P(Variants, FaultSweepTest, ::testing::ValuesIn(velm_test::AllVariants()),
                         velm_test::VariantName);

}  // namespace
}  // namespace velm_sweep
