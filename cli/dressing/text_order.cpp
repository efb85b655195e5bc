#include "cli/dressing/text_order.h"

#include <fribidi.h>

#include <algorithm>

namespace cli {

std::vector<std::uint32_t> CodePointsOf(const std::string& text) {
  std::vector<std::uint32_t> out;
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
  for (std::size_t i = 0; i < text.size();) {
    const unsigned char lead = byte(i);
    int extra = lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : lead >= 0xC0 ? 1 : 0;
    if (i + static_cast<std::size_t>(extra) >= text.size()) extra = 0;
    std::uint32_t cp = extra == 0 ? lead : lead & (0x3F >> extra);
    for (int k = 1; k <= extra; ++k) {
      if ((byte(i + static_cast<std::size_t>(k)) & 0xC0) != 0x80) {
        extra = 0;
        cp = lead;
        break;
      }
      cp = (cp << 6) | (byte(i + static_cast<std::size_t>(k)) & 0x3F);
    }
    i += static_cast<std::size_t>(extra) + 1;
    out.push_back(cp);
  }
  return out;
}

std::string Utf8Of(const std::vector<std::uint32_t>& code_points) {
  std::string out;
  for (const std::uint32_t cp : code_points) {
    if (cp < 0x80) {
      out += static_cast<char>(cp);
    } else if (cp < 0x800) {
      out += static_cast<char>(0xC0 | (cp >> 6));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
      out += static_cast<char>(0xE0 | (cp >> 12));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (cp >> 18));
      out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    }
  }
  return out;
}

bool IsControlCharacter(std::uint32_t cp) {
  return cp < 0x20 || (cp >= 0x7F && cp < 0xA0) || cp == 0x2028 || cp == 0x2029;
}

std::vector<std::uint32_t> WithoutControls(std::vector<std::uint32_t> code_points) {
  code_points.erase(std::remove_if(code_points.begin(), code_points.end(), IsControlCharacter),
                    code_points.end());
  return code_points;
}

std::vector<int> BidiLevels(const std::vector<std::uint32_t>& code_points) {
  const auto length = static_cast<FriBidiStrIndex>(code_points.size());
  std::vector<int> levels(code_points.size(), 0);
  if (length == 0) return levels;
  std::vector<FriBidiChar> text(code_points.begin(), code_points.end());
  std::vector<FriBidiCharType> types(code_points.size());
  std::vector<FriBidiBracketType> brackets(code_points.size());
  std::vector<FriBidiLevel> found(code_points.size());
  fribidi_get_bidi_types(text.data(), length, types.data());
  fribidi_get_bracket_types(text.data(), length, types.data(), brackets.data());
  FriBidiParType direction = FRIBIDI_PAR_ON;  // from the first strong letter
  if (fribidi_get_par_embedding_levels_ex(types.data(), brackets.data(), length, &direction,
                                          found.data()) == 0) {
    return levels;  // FriBidi failed (no memory): drawn in reading order
  }
  std::copy(found.begin(), found.end(), levels.begin());
  return levels;
}

void ToVisualOrder(std::vector<DirectionRun>* pieces) {
  if (pieces->empty()) return;
  int highest = 0, lowest_odd = 255;
  for (const DirectionRun& p : *pieces) {
    highest = std::max(highest, p.level);
    if (p.right_to_left()) lowest_odd = std::min(lowest_odd, p.level);
  }
  for (int level = highest; level >= lowest_odd; --level) {
    for (auto first = pieces->begin(); first != pieces->end();) {
      if (first->level < level) {
        ++first;
        continue;
      }
      auto last = std::find_if(first, pieces->end(),
                               [level](const DirectionRun& p) { return p.level < level; });
      std::reverse(first, last);
      first = last;
    }
  }
}

}  // namespace cli
