// Text as it is read turned into the order it is drawn: UTF-8 decoded, control characters
// dropped (they have no picture), and the Unicode bidirectional algorithm (FriBidi) splitting
// the line into runs of one direction laid out left to right.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace cli {

// The code points of UTF-8 text; a byte that starts no valid sequence stands for itself.
std::vector<std::uint32_t> CodePointsOf(const std::string& text);
// UTF-8 of code points.
std::string Utf8Of(const std::vector<std::uint32_t>& code_points);

// Characters that draw nothing and have no glyph worth showing: C0 and C1 controls, DEL and
// the line and paragraph separators. (Format characters such as the zero-width joiner stay:
// they change how their neighbours are shaped.)
bool IsControlCharacter(std::uint32_t code_point);
std::vector<std::uint32_t> WithoutControls(std::vector<std::uint32_t> code_points);

// [begin, end) of the code points, all of one embedding level: odd levels read right to left.
struct DirectionRun {
  std::size_t begin = 0, end = 0;
  int level = 0;
  bool right_to_left() const { return (level & 1) != 0; }
};

// The bidi level of each code point, the paragraph's direction taken from its first strong
// letter (left to right when it has none).
std::vector<int> BidiLevels(const std::vector<std::uint32_t>& code_points);
// Runs of equal level in visual order, leftmost first (rule L2: from the highest level down to
// the lowest odd one, every stretch at that level or above reversed). pieces are [begin, end)
// ranges of one level in logical order; they come back reordered.
void ToVisualOrder(std::vector<DirectionRun>* pieces);

}  // namespace cli
