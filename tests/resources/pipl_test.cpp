// The property list as built from the code's constants, walked by the record rule.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "resources/pipl.h"

namespace {

// The length is the one stated in the record, without the filler that brings the data to a
// multiple of four bytes.
struct Record {
  std::size_t offset;
  std::string key;  // as stored: the code's characters in reverse
  std::int32_t length;
  std::string data;
};

// Reads four bytes, lowest first, so 02 00 00 00 gives 2. The casts come before the shifts because
// a byte of 0x80 or more shifted by 24 as a signed int would overflow.
std::uint32_t U32At(const velm::PiplBytes& b, std::size_t at) {
  return static_cast<std::uint32_t>(b[at]) | static_cast<std::uint32_t>(b[at + 1]) << 8 |
         static_cast<std::uint32_t>(b[at + 2]) << 16 | static_cast<std::uint32_t>(b[at + 3]) << 24;
}

std::vector<Record> Walk(const velm::PiplBytes& b) {
  std::vector<Record> records;
  // The records start after a 2-byte word, a 4-byte version and a 4-byte count.
  std::size_t at = 10;
  while (at + 16 <= b.size()) {
    const auto length = static_cast<std::int32_t>(U32At(b, at + 12));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&b[at]), 4), "MIB8") << "at " << at;
    EXPECT_EQ(U32At(b, at + 8), 0u) << "id at " << at;
    records.push_back({at, std::string(reinterpret_cast<const char*>(&b[at + 4]), 4), length,
                       std::string(reinterpret_cast<const char*>(&b[at + 16]), length)});
    // A record is a 16-byte head plus data rounded up to four bytes. The one at 178 states length
    // 2 and takes 16 + 4, so the next starts at 198.
    at += 16 + (static_cast<std::size_t>(length) + 3) / 4 * 4;
  }
  EXPECT_EQ(at, b.size()) << "the last record must end the list";
  return records;
}

// Builds a count byte, the text and zero filler. "Ostrel" takes 1 + 6 bytes and one zero to reach
// 8; a length too small would cut the text.
std::string Pascal(const std::string& text, std::size_t length) {
  std::string data(1, static_cast<char>(text.size()));
  data += text;
  data.resize(length, '\0');
  return data;
}

std::vector<Record> Expected(bool build32) {
  using std::string;
  // Each offset is the previous one plus 16 plus the padded length, as in 30 + 16 + 16 = 62.
  // Strings holding zero bytes are given an explicit size, since they would otherwise end at the
  // first zero.
  return {
      {10, "dnik", 4, "TKFe"},
      {30, "eman", 16, Pascal("Velmorandastine", 16)},
      {62, "gtac", 8, Pascal("Ostrel", 8)},
      {86, build32 ? "68xw" : "4668", 16, string("EntryPointFunc\0\0", 16)},
      {118, "RVPe", 4, string("\x02\0\0\0", 4)},
      {138, "RVSe", 4, build32 ? string("\x0C\0\x0A\0", 4) : string("\x0D\0\0\0", 4)},
      {158, "REVe", 4, string("\x01\x06\x08\0", 4)},
      {178, "FNIe", 2, string("\0\0", 2)},
      {198, "OLGe", 4, string("\x42\0\0\x06", 4)},
      {218, "2LGe", 4, string("\0\x14\0\0", 4)},
      {238, "ANMe", 32, Pascal("Velmorandastine by Dulvenoth", 32)},
      {286, "LFea", 4, string("\x08\0\0\0", 4)},
  };
}

TEST(Pipl, EachBuildsListHasTheTwelveRecordsAtTheirOffsets) {
  for (bool build32 : {false, true}) {
    const velm::PiplBytes b = velm::BuildPipl(build32);
    ASSERT_EQ(b.size(), 306u);
    EXPECT_EQ(b[0] | b[1] << 8, 1) << "leading word";
    EXPECT_EQ(U32At(b, 2), 0u) << "list version";
    EXPECT_EQ(U32At(b, 6), 12u) << "property count";
    const std::vector<Record> records = Walk(b);
    const std::vector<Record> expected = Expected(build32);
    ASSERT_EQ(records.size(), expected.size()) << (build32 ? "32-bit" : "64-bit");
    for (std::size_t i = 0; i < expected.size(); ++i) {
      const std::string where = (build32 ? "32-bit record " : "64-bit record ") + expected[i].key;
      EXPECT_EQ(records[i].offset, expected[i].offset) << where;
      EXPECT_EQ(records[i].key, expected[i].key) << where;
      EXPECT_EQ(records[i].length, expected[i].length) << where;
      EXPECT_EQ(records[i].data, expected[i].data) << where;
    }
    // The two bytes after eINF's stated length are filler.
    EXPECT_EQ(b[196] | b[197], 0);
  }
}

TEST(Pipl, TheBuildsDifferOnlyInTheEntryKeyAndTheInterfaceVersion) {
  const velm::PiplBytes b64 = velm::BuildPipl(false);
  const velm::PiplBytes b32 = velm::BuildPipl(true);
  // Offsets 90 to 93 are the key of the record at 86. The data of the record at 138 starts at 154,
  // where 0x0D meets 0x0C, and at 156 zero meets 0x0A.
  std::vector<std::size_t> differing;
  for (std::size_t i = 0; i < b64.size(); ++i) {
    if (b64[i] != b32[i]) differing.push_back(i);
  }
  // "4668" against "68xw", and 13.0 against 12.10 (whose upper bytes are both zero).
  EXPECT_THAT(differing, ::testing::ElementsAre(90, 91, 92, 93, 154, 156));
}

}  // namespace
