// A world's pixel memory arrives zeroed whichever way it is had, reused heap memory included,
// and a big block is a mapping of its own that starts on a huge page.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "headless/pixel_memory.h"

namespace {

using headless::PixelMemory;

bool AllZero(const PixelMemory& memory) {
  return std::all_of(memory.begin(), memory.end(), [](unsigned char b) { return b == 0; });
}

TEST(PixelMemory, ArrivesZeroedEvenWhereTheMemoryWasUsedBefore) {
  constexpr std::size_t kBig = PixelMemory::kMappedFrom;
  for (const std::size_t bytes :
       {std::size_t{1}, std::size_t{4000}, std::size_t{300000}, kBig - 1, kBig, 3 * kBig + 4097}) {
    SCOPED_TRACE(bytes);
    for (int round = 0; round < 3; ++round) {  // the later rounds get the memory freed before
      PixelMemory memory(bytes);
      ASSERT_EQ(memory.size(), bytes);
      ASSERT_NE(memory.data(), nullptr);
      EXPECT_TRUE(AllZero(memory)) << "round " << round;
      std::memset(memory.data(), 0xC3, bytes);  // every byte, the last one included, writable
    }
  }
}

TEST(PixelMemory, BigBlocksAreMappingsAlignedToAHugePage) {
  const PixelMemory small(PixelMemory::kMappedFrom - 1);
  EXPECT_FALSE(small.mapped());
#if defined(__linux__)
  for (const std::size_t bytes : {PixelMemory::kMappedFrom, std::size_t{66355200}}) {
    const PixelMemory big(bytes);
    EXPECT_TRUE(big.mapped()) << bytes;
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(big.data()) % (std::uintptr_t{2} << 20), 0u)
        << bytes;
  }
#endif
}

TEST(PixelMemory, AMoveHandsTheBlockOver) {
  PixelMemory first(PixelMemory::kMappedFrom);
  first.data()[7] = 9;
  const unsigned char* where = first.data();
  PixelMemory second(std::move(first));
  EXPECT_EQ(second.data(), where);
  EXPECT_EQ(second.data()[7], 9);
  EXPECT_EQ(first.size(), 0u);  // NOLINT(bugprone-use-after-move): moved-from is empty
  PixelMemory third(16);
  third = std::move(second);
  EXPECT_EQ(third.data(), where);
  EXPECT_EQ(third.size(), PixelMemory::kMappedFrom);
}

}  // namespace
