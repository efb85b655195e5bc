// Fault plans: which call fails, and how the count restarts.
#include <gtest/gtest.h>

#include "headless/stores/fault_plan.h"

namespace {

TEST(FaultPlan, FailsTheNthCallAndOptionallyEveryLaterOne) {
  headless::FaultPlan plan;
  plan.Add({"abort", 2, false, 517});
  plan.Add({"host_new_handle", 3, true, 0});
  std::vector<bool> abort_fails, new_fails;
  for (int i = 0; i < 4; ++i) {
    abort_fails.push_back(plan.Hit("abort").second.has_value());
    new_fails.push_back(plan.Hit("host_new_handle").second.has_value());
  }
  EXPECT_EQ(abort_fails, (std::vector<bool>{false, true, false, false}));
  EXPECT_EQ(new_fails, (std::vector<bool>{false, false, true, true}));
  plan.ResetCounts();
  EXPECT_EQ(plan.Hit("abort").first, 1);
  EXPECT_FALSE(plan.Empty());
  plan.Clear();
  EXPECT_TRUE(plan.Empty());
}

}  // namespace
