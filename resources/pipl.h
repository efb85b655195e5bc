// The plug-in property list that the host reads from each library before it loads it: built here,
// at compile time, from the same constants the code uses, so that the entry point's name, the
// effect's names, its version and both flag words cannot differ from what the code declares.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "hostapi/entry.h"
#include "identity/effect_info.h"

namespace velm {

// A four-character code: a 32-bit value whose most significant byte is the first character.
constexpr std::uint32_t FourCC(const char (&code)[5]) {
  return static_cast<std::uint32_t>(static_cast<unsigned char>(code[0])) << 24 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(code[1])) << 16 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(code[2])) << 8 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(code[3]));
}

// The property-list conventions of the host, and which of its interface versions each build is
// written against.
struct PiplVersion {
  std::uint16_t major;
  std::uint16_t minor;
};
inline constexpr std::uint32_t kPiplVendor = FourCC("8BIM");
inline constexpr std::uint32_t kPiplKindEffect = FourCC("eFKT");
inline constexpr std::uint32_t kPiplEntryKey64 = FourCC("8664");
inline constexpr std::uint32_t kPiplEntryKey32 = FourCC("wx86");
inline constexpr PiplVersion kPiplConventions{2, 0};
inline constexpr PiplVersion kEffectInterface64{13, 0};
inline constexpr PiplVersion kEffectInterface32{12, 10};
inline constexpr std::uint16_t kPiplEffectInfoFlags = 0;
inline constexpr std::uint32_t kPiplAeFlags = 8;
inline constexpr std::int32_t kPiplListVersion = 0;

namespace pipl_detail {

constexpr std::size_t TextLength(const char* text) {
  std::size_t n = 0;
  while (text[n] != '\0') ++n;
  return n;
}
constexpr std::size_t RoundUp4(std::size_t n) { return (n + 3) / 4 * 4; }
// Texts carry their zero padding inside their stated length.
constexpr std::size_t PascalLength(const char* text) { return RoundUp4(1 + TextLength(text)); }
constexpr std::size_t CStringLength(const char* text) { return RoundUp4(TextLength(text) + 1); }
// A record: vendor, key, id and length words, then the data padded to a multiple of four.
constexpr std::size_t RecordSize(std::size_t data_length) { return 16 + RoundUp4(data_length); }

constexpr std::size_t kHeaderSize = 10;

class Writer {
 public:
  static constexpr std::size_t kSize =
      kHeaderSize + RecordSize(4) + RecordSize(PascalLength(kEffectName)) +
      RecordSize(PascalLength(kCategory)) + RecordSize(CStringLength(PF_ENTRY_POINT_NAME)) +
      RecordSize(4) + RecordSize(4) + RecordSize(4) + RecordSize(2) + RecordSize(4) +
      RecordSize(4) + RecordSize(PascalLength(kMatchName)) + RecordSize(4);

  constexpr void U16(std::uint32_t v) {
    Byte(v);
    Byte(v >> 8);
  }
  constexpr void U32(std::uint32_t v) {
    U16(v);
    U16(v >> 16);
  }
  // The leading word and the list version; the property count is filled in by Finish.
  constexpr void Header() {
    U16(1);
    U32(static_cast<std::uint32_t>(kPiplListVersion));
    U32(0);
  }
  // Starts a record whose data is `length` bytes; the caller writes exactly those.
  constexpr void Record(std::uint32_t key, std::size_t length) {
    Pad();
    ++records_;
    U32(kPiplVendor);
    U32(key);
    U32(0);
    U32(static_cast<std::uint32_t>(length));
  }
  constexpr void Word(std::uint32_t key, std::uint32_t value) {
    Record(key, 4);
    U32(value);
  }
  constexpr void Version(std::uint32_t key, PiplVersion v) {
    Record(key, 4);
    U16(v.major);
    U16(v.minor);
  }
  constexpr void Pascal(std::uint32_t key, const char* text) {
    const std::size_t length = PascalLength(text);
    Record(key, length);
    const std::size_t start = at_;
    Byte(TextLength(text));
    for (const char* c = text; *c != '\0'; ++c) Byte(static_cast<unsigned char>(*c));
    at_ = start + length;  // the padding bytes are already zero
  }
  constexpr void CString(std::uint32_t key, const char* text) {
    const std::size_t length = CStringLength(text);
    Record(key, length);
    const std::size_t start = at_;
    for (const char* c = text; *c != '\0'; ++c) Byte(static_cast<unsigned char>(*c));
    at_ = start + length;
  }
  constexpr const std::array<std::uint8_t, kSize>& Finish() {
    Pad();
    at_ = kCountOffset;
    U32(records_);
    return bytes_;
  }

 private:
  constexpr void Byte(std::uint32_t v) { bytes_[at_++] = static_cast<std::uint8_t>(v & 0xFF); }
  // Zero bytes up to the next multiple of four from the start of the first record.
  constexpr void Pad() {
    while ((at_ - kHeaderSize) % 4 != 0) ++at_;
  }

  static constexpr std::size_t kCountOffset = 6;

  std::array<std::uint8_t, kSize> bytes_{};
  std::size_t at_ = 0;
  std::uint32_t records_ = 0;
};

}  // namespace pipl_detail

inline constexpr std::size_t kPiplSize = pipl_detail::Writer::kSize;
static_assert(kPiplSize == 306, "the property list of these names is 306 bytes");

using PiplBytes = std::array<std::uint8_t, kPiplSize>;

// The property list of the 64-bit build (build32 false) or of the 32-bit build.
constexpr PiplBytes BuildPipl(bool build32) {
  pipl_detail::Writer w;
  w.Header();
  w.Word(FourCC("kind"), kPiplKindEffect);
  w.Pascal(FourCC("name"), kEffectName);
  w.Pascal(FourCC("catg"), kCategory);
  w.CString(build32 ? kPiplEntryKey32 : kPiplEntryKey64, PF_ENTRY_POINT_NAME);
  w.Version(FourCC("ePVR"), kPiplConventions);
  w.Version(FourCC("eSVR"), build32 ? kEffectInterface32 : kEffectInterface64);
  w.Word(FourCC("eVER"), kEffectVersion);
  w.Record(FourCC("eINF"), 2);
  w.U16(kPiplEffectInfoFlags);
  w.Word(FourCC("eGLO"), static_cast<std::uint32_t>(kGlobalOutFlags));
  w.Word(FourCC("eGL2"), static_cast<std::uint32_t>(kGlobalOutFlags2));
  w.Pascal(FourCC("eMNA"), kMatchName);
  w.Word(FourCC("aeFL"), kPiplAeFlags);
  return w.Finish();
}

}  // namespace velm
