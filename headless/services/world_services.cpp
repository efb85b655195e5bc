// Worlds: utils fill and copy in every depth, and "PF World Suite" 2's PF_GetPixelFormat. Each
// accepts only worlds the running command was handed, and knows their depth from that.
#include <algorithm>
#include <cstring>

#include "headless/services/services.h"
#include "headless/services/unprovided_slot.h"
#include "headless/world_convert.h"

namespace headless {
namespace {

// The permission comes from the ledger's record of how the world was handed out, not from the
// PF_EffectWorld, which carries no such flag here. Callers must stop when this returns false.
bool Writable(Kernel& kernel, const HandedWorld& world, const char* op) {
  if (world.writable) return true;
  kernel.reporter().Raise(CheckId::kReadOnlyWorld,
                          std::string(op) +
                              " was asked to write into the input or a layer's "
                              "world, which are for reading");
  return false;
}

// Right and bottom lie one past the last pixel: a world 4 wide and 3 high gives 0, 0, 4, 3. The
// loops and widths below rely on this.
PF_LRect Bounds(const PF_EffectWorld& world) { return PF_LRect{0, 0, world.width, world.height}; }

PF_LRect Clip(const PF_LRect& r, const PF_LRect& bounds) {
  PF_LRect clipped{std::max(r.left, bounds.left), std::max(r.top, bounds.top),
                   std::min(r.right, bounds.right), std::min(r.bottom, bounds.bottom)};
  // Rectangles that do not meet would come out with a negative size. Left 12 to right 20 clipped
  // to a width of 10 gives left 12 and right 10, and right is raised to 12, so the result is
  // empty. CopyRect needs this, because a negative width turned into a size_t would become huge.
  if (clipped.right < clipped.left) clipped.right = clipped.left;
  if (clipped.bottom < clipped.top) clipped.bottom = clipped.top;
  return clipped;
}

template <typename Pixel>
Pixel* PixelAt(const PF_EffectWorld& world, A_long x, A_long y) {
  // The row step is in bytes, since rows may be padded or run upwards with negative rowbytes,
  // while x is added after the cast and so counts whole pixels. Widening y first keeps the product
  // from overflowing 32 bits.
  return reinterpret_cast<Pixel*>(reinterpret_cast<unsigned char*>(world.data) +
                                  static_cast<std::ptrdiff_t>(y) * world.rowbytes) +
         x;
}

// Expects r already clipped to the world, as nothing is checked here. Pixel must be the type of
// the world's depth, or the columns would land at the wrong bytes.
template <typename Pixel>
void FillRect(PF_EffectWorld& world, const PF_LRect& r, const Pixel& colour) {
  for (A_long y = r.top; y < r.bottom; ++y) {
    Pixel* row = PixelAt<Pixel>(world, 0, y);
    std::fill(row + r.left, row + r.right, colour);
  }
}

}  // namespace

// Without a rectangle the whole world is filled, and without a colour every channel becomes zero,
// alpha included. A rectangle wholly outside the world writes nothing and still succeeds.
PF_Err UtilsFill(PF_ProgPtr effect_ref, const PF_Pixel* color, const PF_Rect* dst_rect,
                 PF_EffectWorld* world) {
  CommandLedger* ledger = ServiceLedger("utils.fill");
  if (ledger == nullptr) return PF_Err_BAD_CALLBACK_PARAM;
  Kernel& kernel = ledger->kernel();
  CheckEffectRef(*ledger, effect_ref, "utils.fill");
  if (auto fault = kernel.Enter("utils.fill", {AddressArg(world), dst_rect != nullptr})) {
    return *fault;
  }
  const HandedWorld* known = ledger->FindWorld(world, "utils.fill");
  if (known == nullptr || !Writable(kernel, *known, "utils.fill")) return PF_Err_BAD_CALLBACK_PARAM;
  const PF_Pixel colour = color != nullptr ? *color : PF_Pixel{0, 0, 0, 0};
  const PF_LRect r =
      Clip(dst_rect != nullptr ? ToLRect(*dst_rect) : Bounds(*world), Bounds(*world));
  // The colour arrives in 8 bits per channel and is converted once, before the rows are filled.
  // The depth is the one recorded when the world was handed out.
  switch (known->depth) {
    case Depth::k8: FillRect(*world, r, colour); break;
    case Depth::k16: FillRect(*world, r, To16(colour)); break;
    case Depth::kFloat: FillRect(*world, r, ToFloat(colour)); break;
  }
  return PF_Err_NONE;
}

// Copies the rows of from onto to, both of the same size; rowbytes of either sign.
void CopyRect(const PF_EffectWorld& src, const PF_LRect& from, PF_EffectWorld& dst,
              const PF_LRect& to, std::size_t pixel_bytes) {
  const std::size_t row_bytes = static_cast<std::size_t>(from.right - from.left) * pixel_bytes;
  for (A_long y = 0; y < from.bottom - from.top; ++y) {
    // The offsets are worked out in signed arithmetic, so a negative rowbytes steps backwards from
    // data as intended.
    const auto* s =
        reinterpret_cast<const unsigned char*>(src.data) +
        static_cast<std::ptrdiff_t>(from.top + y) * src.rowbytes +
        static_cast<std::ptrdiff_t>(from.left) * static_cast<std::ptrdiff_t>(pixel_bytes);
    auto* d = reinterpret_cast<unsigned char*>(dst.data) +
              static_cast<std::ptrdiff_t>(to.top + y) * dst.rowbytes +
              static_cast<std::ptrdiff_t>(to.left) * static_cast<std::ptrdiff_t>(pixel_bytes);
    // Unlike memcpy, memmove allows a row to overlap its target, as when a world is copied onto
    // itself shifted sideways.
    std::memmove(d, s, row_bytes);
  }
}

// Pixels are copied one for one: without rectangles the area both worlds cover, from the top-left;
// rectangles, clipped to their worlds, must then be of one size (this host does not scale).
PF_Err UtilsCopy(PF_ProgPtr effect_ref, PF_EffectWorld* src, PF_EffectWorld* dst, PF_Rect* src_r,
                 PF_Rect* dst_r) {
  CommandLedger* ledger = ServiceLedger("utils.copy");
  if (ledger == nullptr) return PF_Err_BAD_CALLBACK_PARAM;
  Kernel& kernel = ledger->kernel();
  CheckEffectRef(*ledger, effect_ref, "utils.copy");
  if (auto fault = kernel.Enter(
          "utils.copy", {AddressArg(src), AddressArg(dst), src_r != nullptr, dst_r != nullptr})) {
    return *fault;
  }
  // Both worlds are looked up before either result is tested, so an unknown source does not keep
  // the destination from being looked up.
  const HandedWorld* from = ledger->FindWorld(src, "utils.copy");
  const HandedWorld* to = ledger->FindWorld(dst, "utils.copy");
  if (from == nullptr || to == nullptr || !Writable(kernel, *to, "utils.copy")) {
    return PF_Err_BAD_CALLBACK_PARAM;
  }
  // CopyRect moves raw bytes with one pixel size for both sides, so it cannot convert between
  // depths.
  if (from->depth != to->depth) {
    kernel.reporter().Raise(CheckId::kCopyAcrossDepths,
                            "utils.copy was given worlds of two depths");
    return PF_Err_BAD_CALLBACK_PARAM;
  }
  PF_LRect s = Clip(src_r != nullptr ? ToLRect(*src_r) : Bounds(*src), Bounds(*src));
  PF_LRect d = Clip(dst_r != nullptr ? ToLRect(*dst_r) : Bounds(*dst), Bounds(*dst));
  // Both rectangles start at 0, 0 here, so taking the smaller right and bottom gives the shared
  // area: 100 by 50 onto 80 by 60 copies 80 by 50. With just one rectangle given, the other side
  // stays the whole world and must match it in size.
  if (src_r == nullptr && dst_r == nullptr) {
    s.right = d.right = std::min(s.right, d.right);
    s.bottom = d.bottom = std::min(s.bottom, d.bottom);
  }
  // Sizes are compared after clipping. A 10 by 10 source rectangle that hangs 2 pixels over the
  // right edge has become 8 by 10, and is refused against a full 10 by 10 target.
  if (s.right - s.left != d.right - d.left || s.bottom - s.top != d.bottom - d.top) {
    kernel.reporter().Raise(CheckId::kCopyScales, "utils.copy was asked to scale");
    return PF_Err_BAD_CALLBACK_PARAM;
  }
  CopyRect(*src, s, *dst, d, BytesPerPixel(from->depth));
  return PF_Err_NONE;
}

namespace {

// Answers from the format in the ledger's record, without examining the world's pixels. The
// caller's variable is written only once the world is known.
PF_Err GetPixelFormat(const PF_EffectWorld* world, PF_PixelFormat* pixel_format) {
  CommandLedger* ledger = ServiceLedger("PF_GetPixelFormat");
  if (ledger == nullptr) return PF_Err_BAD_CALLBACK_PARAM;
  Kernel& kernel = ledger->kernel();
  if (auto fault = kernel.Enter("PF_GetPixelFormat", {AddressArg(world)})) return *fault;
  if (pixel_format == nullptr) {
    kernel.reporter().Raise(CheckId::kNullArgument,
                            "PF_GetPixelFormat was given nowhere to put the format");
    return PF_Err_BAD_CALLBACK_PARAM;
  }
  const HandedWorld* known = ledger->FindWorld(world, "PF_GetPixelFormat");
  if (known == nullptr) return PF_Err_BAD_CALLBACK_PARAM;
  *pixel_format = known->format;
  return PF_Err_NONE;
}

constexpr char kWorldName[] = "\"PF World Suite\" v2";
const PF_WorldSuite2 kWorldSuite = {
    VELM_UNPROVIDED(kWorldName, PF_WorldSuite2, PF_NewWorld),
    VELM_UNPROVIDED(kWorldName, PF_WorldSuite2, PF_DisposeWorld),
    .PF_GetPixelFormat = GetPixelFormat,
};

}  // namespace

// Only version 2 is offered, and the kernel is given the table's address, which stays valid
// because the table has static storage.
void InstallWorldServices(Kernel& kernel) { kernel.OfferSuite(kPFWorldSuite, 2, &kWorldSuite); }

}  // namespace headless
