#include "cli/dressing/text_fit.h"

#include <cstdint>
#include <vector>

#include "cli/dressing/text_order.h"

namespace cli {
namespace {

constexpr std::uint32_t kEllipsis = 0x2026;

// The first `kept` code points split around the ellipsis: the start gets the odd one.
std::string Shortened(const std::vector<std::uint32_t>& cps, std::size_t kept) {
  const std::size_t head = (kept + 1) / 2, tail = kept / 2;
  std::vector<std::uint32_t> out(cps.begin(), cps.begin() + static_cast<std::ptrdiff_t>(head));
  out.push_back(kEllipsis);
  out.insert(out.end(), cps.end() - static_cast<std::ptrdiff_t>(tail), cps.end());
  return Utf8Of(out);
}

}  // namespace

int FittingSize(Font& font, const std::string& text, int wanted, int room) {
  int size = wanted;
  while (size > kSmallestText && font.Width(text, size) > room) --size;
  return size;
}

std::string WithMiddleEllipsis(Font& font, const std::string& text, int pixel_size, int room) {
  if (font.Width(text, pixel_size) <= room) return text;
  const std::vector<std::uint32_t> cps = WithoutControls(CodePointsOf(text));
  // The most code points kept that fit: widths grow with what is kept.
  std::size_t fits = 0, too_many = cps.size();
  while (too_many - fits > 1) {
    const std::size_t mid = fits + (too_many - fits) / 2;
    if (font.Width(Shortened(cps, mid), pixel_size) <= room) {
      fits = mid;
    } else {
      too_many = mid;
    }
  }
  return Shortened(cps, fits);
}

}  // namespace cli
