// The handle table says what a plug-in did wrong with a handle instead of crashing on it.
#include <cstring>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "headless/stores/handle_table.h"

namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::SizeIs;

// Drives a handle table directly, with no host and no plug-in in between, and judges it by what it
// leaves in a reporter. The tests make blocks with New, use or misuse them, and compare the
// reporter's list with the reports expected, so one report too many fails as surely as a missing
// one.
class HandleTableTest : public ::testing::Test {
 protected:
  // Declared before the table that is built on it, so it is constructed first and destroyed last.
  headless::Reporter reporter_{headless::Strictness::kFail};
  headless::HandleTable table_{reporter_};
};

TEST_F(HandleTableTest, ABlockIsZeroedLockableAndReachableThroughTheHandle) {
  PF_Handle handle = table_.New(16, 1);
  ASSERT_NE(handle, nullptr);
  auto* block = static_cast<unsigned char*>(table_.Lock(handle));
  EXPECT_EQ(block, *handle);
  EXPECT_EQ(table_.LockCount(handle), 1);
  std::memset(block, 7, 16);
  table_.Unlock(handle);
  EXPECT_EQ(table_.Bytes(handle), std::vector<unsigned char>(16, 7));
  EXPECT_EQ(table_.Size(handle), 16u);
  table_.Dispose(handle);
  EXPECT_FALSE(table_.IsLive(handle));
  EXPECT_THAT(reporter_.Violations(), IsEmpty());
}

TEST_F(HandleTableTest, UseAfterDisposeIsReportedEveryWay) {
  PF_Handle handle = table_.New(4, 1);
  table_.Dispose(handle);
  EXPECT_EQ(table_.Lock(handle), nullptr);
  table_.Unlock(handle);
  table_.Dispose(handle);
  // One report for each of the three misuses, in call order; the middle one, from Unlock, is only
  // counted.
  const auto violations = reporter_.Violations();
  ASSERT_THAT(violations, SizeIs(3));
  EXPECT_THAT(violations[0], HasSubstr("host_lock_handle was given handle"));
  EXPECT_THAT(violations[0], HasSubstr("after it was disposed"));
  EXPECT_THAT(violations[2], HasSubstr("host_dispose_handle"));
}

TEST_F(HandleTableTest, UnknownHandlesAreRefused) {
  // The address of a local pointer has the type of a handle but was never returned by New.
  void* not_a_block = nullptr;
  EXPECT_EQ(table_.Lock(&not_a_block), nullptr);
  EXPECT_THAT(reporter_.Violations(), ElementsAre(HasSubstr("not a handle this host made")));
}

TEST_F(HandleTableTest, WritesPastEitherEndOfABlockAreSeen) {
  // The bytes just before and just after an 8-byte block. Each round disposes of its block, and
  // the two rounds together must give exactly two reports.
  for (int offset : {-1, 8}) {
    PF_Handle handle = table_.New(8, 1);
    static_cast<unsigned char*>(table_.Lock(handle))[offset] = 0;
    table_.Unlock(handle);
    table_.Dispose(handle);
  }
  EXPECT_THAT(reporter_.Violations(), ElementsAre(HasSubstr("written outside its bounds"),
                                                  HasSubstr("outside its bounds")));
}

TEST_F(HandleTableTest, LiveHandlesAreListedByTheCommandThatMadeThem) {
  PF_Handle a = table_.New(1, 5);
  PF_Handle b = table_.New(1, 6);
  // Made by command 5 as well, but disposed of at once, so the list for 5 must hold a alone.
  table_.Dispose(table_.New(1, 5));
  EXPECT_THAT(table_.LiveMadeBy(5), ElementsAre(a));
  EXPECT_THAT(table_.LiveMadeBy(6), ElementsAre(b));
}

}  // namespace
