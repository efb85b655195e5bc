// Finding the live block an address lies in, which is how the host checks a PF_State.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "headless/stores/handle_table.h"

namespace {

// Asks the handle table which live block holds an address. Two live blocks and one disposed block
// supply the cases: a hit must name the owning handle and the bytes left to the block's end, a
// miss must give an empty result.
TEST(HandleTableBlockLookup, AnAddressIsInABlockFromItsStartUpToItsEnd) {
  headless::Reporter reporter{headless::Strictness::kFail};
  headless::HandleTable table{reporter};
  PF_Handle one = table.New(1, 1);
  PF_Handle sixteen = table.New(16, 1);
  PF_Handle gone = table.New(16, 1);
  // Read before the dispose, while the handle may still be dereferenced.
  const auto* gone_block = static_cast<const unsigned char*>(*gone);
  table.Dispose(gone);
  const auto* block = static_cast<const unsigned char*>(*sixteen);

  struct Case {
    const void* address;
    PF_Handle handle;  // null: in no live block
    std::size_t bytes_from_address;
  };
  // The end is exclusive: block + 15 leaves 16 - 15 = 1 byte, and block + 16 is a miss.
  const Case cases[] = {
      {block, sixteen, 16},     {block + 5, sixteen, 11}, {block + 15, sixteen, 1},
      {block + 16, nullptr, 0}, {block - 1, nullptr, 0},  {*one, one, 1},
      {gone_block, nullptr, 0}, {nullptr, nullptr, 0},
  };
  for (const Case& c : cases) {
    const auto span = table.BlockContaining(c.address);
    if (c.handle == nullptr) {
      EXPECT_FALSE(span.has_value()) << c.address;
      continue;
    }
    ASSERT_TRUE(span.has_value()) << c.address;
    EXPECT_EQ(span->handle, c.handle);
    EXPECT_EQ(span->BytesFromAddress(), c.bytes_from_address);
  }
  EXPECT_THAT(reporter.Violations(), ::testing::IsEmpty());
}

}  // namespace
