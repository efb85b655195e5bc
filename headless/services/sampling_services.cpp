// "PF Sampling8 Suite", "PF Sampling16 Suite" and "PF SamplingFloat Suite", version 1: the area
// sampler behind one thunk per depth. This is the renderer's hot path: a call logs and counts
// only while the host is observed, the source world is looked up only when it changes, a block
// of the source's block means is one stored pixel and a box its sums serve four lookups
// (box_lookup.h).
#include "headless/area_sampler.h"
#include "headless/box_lookup.h"
#include "headless/services/services.h"
#include "headless/services/unprovided_slot.h"

namespace headless {
namespace {

template <typename Pixel>
struct SamplerTraits;
template <>
struct SamplerTraits<PF_Pixel> {
  static constexpr const char* kOp = "area_sample";
  static constexpr Depth kDepth = Depth::k8;
};
template <>
struct SamplerTraits<PF_Pixel16> {
  static constexpr const char* kOp = "area_sample16";
  static constexpr Depth kDepth = Depth::k16;
};
template <>
struct SamplerTraits<PF_PixelFloat> {
  static constexpr const char* kOp = "area_sample_float";
  static constexpr Depth kDepth = Depth::kFloat;
};

const HandedWorld* CheckSource(CommandLedger& ledger, const PF_EffectWorld& src, Depth depth,
                               const char* op) {
  const HandedWorld* known = ledger.FindWorld(&src, op);
  if (known == nullptr) return nullptr;
  Reporter& reporter = ledger.kernel().reporter();
  if (known->depth != depth) {
    reporter.Raise(CheckId::kSamplerDepth, std::string(op) + " was given a world of another depth");
    return nullptr;
  }
  if (src.data == nullptr || src.width <= 0 || src.height <= 0) {
    reporter.Raise(CheckId::kWorldWithoutPixels,
                   std::string(op) + " was given a world without pixels");
    return nullptr;
  }
  return known;
}

// A sample with every check, logged and counted while the host is observed.
template <typename Pixel>
[[gnu::noinline]] PF_Err CheckedAreaSample(PF_ProgPtr effect_ref, PF_Fixed x, PF_Fixed y,
                                           const PF_SampPB* params, Pixel* dst_pixel) {
  using Traits = SamplerTraits<Pixel>;
  CommandLedger* ledger = ServiceLedger(Traits::kOp);
  if (ledger == nullptr) return PF_Err_BAD_CALLBACK_PARAM;
  if (effect_ref != ledger->effect_ref()) CheckEffectRef(*ledger, effect_ref, Traits::kOp);
  Kernel& kernel = ledger->kernel();
  if (kernel.Observed()) {
    if (auto fault = kernel.Enter(Traits::kOp, {x, y})) return *fault;
  }
  if (params == nullptr || params->src == nullptr || dst_pixel == nullptr) {
    kernel.reporter().Raise(
        CheckId::kNullArgument,
        std::string(Traits::kOp) + " was given no sampling block, no source or no pixel to fill");
    return PF_Err_BAD_CALLBACK_PARAM;
  }
  const PF_EffectWorld& src = *params->src;
  if (!ledger->IsCheckedSource(src, Traits::kDepth)) {
    const HandedWorld* known = CheckSource(*ledger, src, Traits::kDepth, Traits::kOp);
    if (known == nullptr) return PF_Err_BAD_CALLBACK_PARAM;
    ledger->SourceChecked(src, Traits::kDepth, known->sums, known->means);
  }
  BoxLookup& lookup = ledger->source_lookup();
  lookup.Expect<Pixel>(params->x_radius, params->y_radius);
  if (lookup.Sample(x, y, params->x_radius, params->y_radius, dst_pixel)) {
    return PF_Err_NONE;
  }
  AreaSample(src, ledger->checked_source_sums(), x, y, params->x_radius, params->y_radius,
             dst_pixel);
  return PF_Err_NONE;
}

// A sample the block means do not serve: of the source checked last, in a box its sums serve,
// while nothing observes the host; any other takes the checked path, which makes the same pixel.
template <typename Pixel>
[[gnu::noinline]] PF_Err SampleOffTheBlocks(PF_ProgPtr effect_ref, PF_Fixed x, PF_Fixed y,
                                            const PF_SampPB* params, Pixel* dst_pixel) {
  CommandLedger* ledger = CurrentLedger();
  if (ledger != nullptr && effect_ref == ledger->effect_ref() && params != nullptr &&
      params->src != nullptr && dst_pixel != nullptr && !ledger->kernel().Observed() &&
      ledger->IsCheckedSource(*params->src, SamplerTraits<Pixel>::kDepth) &&
      ledger->source_lookup().Sample(x, y, params->x_radius, params->y_radius, dst_pixel)) {
    return PF_Err_NONE;
  }
  return CheckedAreaSample(effect_ref, x, y, params, dst_pixel);
}

// The render's hot path, kept to a few loads and compares: a sample by the running command,
// while nothing observes the host, of a block of the source's block means. Every other sample
// goes on to the paths above.
template <typename Pixel>
PF_Err AreaSampleService(PF_ProgPtr effect_ref, PF_Fixed x, PF_Fixed y, const PF_SampPB* params,
                         Pixel* dst_pixel) {
  CommandLedger* ledger = CurrentLedger();
  if (ledger != nullptr && effect_ref == ledger->effect_ref() && params != nullptr &&
      dst_pixel != nullptr && !ledger->kernel().Observed() &&
      ledger->source_lookup().SampleBlock(*params, x, y, dst_pixel)) {
    return PF_Err_NONE;
  }
  return SampleOffTheBlocks(effect_ref, x, y, params, dst_pixel);
}

constexpr char kSampling8Name[] = "\"PF Sampling8 Suite\" v1";
constexpr char kSampling16Name[] = "\"PF Sampling16 Suite\" v1";
constexpr char kSamplingFloatName[] = "\"PF SamplingFloat Suite\" v1";
const PF_Sampling8Suite1 kSampling8 = {
    VELM_UNPROVIDED(kSampling8Name, PF_Sampling8Suite1, nn_sample),
    VELM_UNPROVIDED(kSampling8Name, PF_Sampling8Suite1, subpixel_sample),
    .area_sample = AreaSampleService<PF_Pixel>,
};
const PF_Sampling16Suite1 kSampling16 = {
    VELM_UNPROVIDED(kSampling16Name, PF_Sampling16Suite1, nn_sample16),
    VELM_UNPROVIDED(kSampling16Name, PF_Sampling16Suite1, subpixel_sample16),
    .area_sample16 = AreaSampleService<PF_Pixel16>,
};
const PF_SamplingFloatSuite1 kSamplingFloat = {
    VELM_UNPROVIDED(kSamplingFloatName, PF_SamplingFloatSuite1, nn_sample_float),
    VELM_UNPROVIDED(kSamplingFloatName, PF_SamplingFloatSuite1, subpixel_sample_float),
    .area_sample_float = AreaSampleService<PF_PixelFloat>,
};

}  // namespace

void InstallSamplingSuites(Kernel& kernel) {
  kernel.OfferSuite(kPFSampling8Suite, 1, &kSampling8);
  kernel.OfferSuite(kPFSampling16Suite, 1, &kSampling16);
  kernel.OfferSuite(kPFSamplingFloatSuite, 1, &kSamplingFloat);
}

}  // namespace headless
