#include "cli/media_in/colour_stage.h"

#include <cstdio>
#include <utility>

extern "C" {
#include <libavutil/mastering_display_metadata.h>
#include <libavutil/pixdesc.h>
}

namespace cli {
namespace {

// zscale's names for what a frame says; unlabelled or unknown values as players assume.
const char* MatrixName(const FrameColour& colour) {
  if (colour.rgb) return "gbr";
  switch (colour.matrix) {
    case AVCOL_SPC_BT709: return "709";
    case AVCOL_SPC_BT470BG: return "470bg";
    case AVCOL_SPC_SMPTE170M: return "170m";
    case AVCOL_SPC_BT2020_NCL: return "2020_ncl";
    case AVCOL_SPC_BT2020_CL: return "2020_cl";
    default: return colour.primaries == AVCOL_PRI_BT2020 ? "2020_ncl" : "709";
  }
}

const char* TransferName(AVColorTransferCharacteristic transfer) {
  switch (transfer) {
    case AVCOL_TRC_SMPTE2084: return "smpte2084";
    case AVCOL_TRC_ARIB_STD_B67: return "arib-std-b67";
    case AVCOL_TRC_SMPTE170M: return "601";
    case AVCOL_TRC_BT2020_10: return "2020_10";
    case AVCOL_TRC_BT2020_12: return "2020_12";
    case AVCOL_TRC_IEC61966_2_1: return "iec61966-2-1";
    case AVCOL_TRC_LINEAR: return "linear";
    default: return "709";
  }
}

const char* PrimariesName(AVColorPrimaries primaries) {
  switch (primaries) {
    case AVCOL_PRI_BT2020: return "2020";
    case AVCOL_PRI_SMPTE431: return "smpte431";
    case AVCOL_PRI_SMPTE432: return "smpte432";
    case AVCOL_PRI_SMPTE170M: return "170m";
    case AVCOL_PRI_BT470BG: return "bt470bg";
    default: return "709";
  }
}

double Nits(AVRational r) { return r.den > 0 ? static_cast<double>(r.num) / r.den : 0.0; }

// The light of the brightest pixel: the content's own (MaxCLL) where given, else the peak of
// the display it was mastered on, as FFmpeg's tone mapping takes it.
double PeakNits(const AVFrame& frame) {
  const AVFrameSideData* light = av_frame_get_side_data(&frame, AV_FRAME_DATA_CONTENT_LIGHT_LEVEL);
  if (light != nullptr) {
    const auto* cll = reinterpret_cast<const AVContentLightMetadata*>(light->data);
    if (cll->MaxCLL > 0) return cll->MaxCLL;
  }
  const AVFrameSideData* display =
      av_frame_get_side_data(&frame, AV_FRAME_DATA_MASTERING_DISPLAY_METADATA);
  if (display != nullptr) {
    const auto* mastering = reinterpret_cast<const AVMasteringDisplayMetadata*>(display->data);
    if (mastering->has_luminance) return Nits(mastering->max_luminance);
  }
  return 0.0;
}

std::string Number(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.4f", value);
  return text;
}

// The first zscale of a graph: what the frame is, and linear light out.
std::string Linearise(const FrameColour& colour) {
  return std::string("zscale=min=") + MatrixName(colour) +
         ":rin=" + (colour.full_range ? "full" : "limited") +
         ":tin=" + TransferName(colour.transfer) + ":pin=" + PrimariesName(colour.primaries) +
         ":t=linear:npl=" + Number(kReferenceWhiteNits);
}

}  // namespace

bool FullRange(const AVFrame& frame) {
  if (frame.color_range == AVCOL_RANGE_JPEG) return true;
  switch (frame.format) {
    case AV_PIX_FMT_YUVJ420P:
    case AV_PIX_FMT_YUVJ422P:
    case AV_PIX_FMT_YUVJ444P:
    case AV_PIX_FMT_YUVJ440P:
    case AV_PIX_FMT_YUVJ411P: return true;
    default: return false;
  }
}

bool FrameColour::Hdr() const {
  return transfer == AVCOL_TRC_SMPTE2084 || transfer == AVCOL_TRC_ARIB_STD_B67;
}

bool FrameColour::WideGamut() const {
  return primaries == AVCOL_PRI_BT2020 || primaries == AVCOL_PRI_SMPTE431 ||
         primaries == AVCOL_PRI_SMPTE432;
}

FrameColour ColourOf(const AVFrame& frame) {
  FrameColour colour;
  colour.transfer = frame.color_trc;
  colour.primaries = frame.color_primaries;
  // HDR video without primaries is BT.2020 video: no other is graded in PQ or HLG.
  if (colour.Hdr() && colour.primaries == AVCOL_PRI_UNSPECIFIED) {
    colour.primaries = AVCOL_PRI_BT2020;
  }
  colour.matrix = frame.colorspace;
  colour.full_range = FullRange(frame);
  const AVPixFmtDescriptor* desc = av_pix_fmt_desc_get(static_cast<AVPixelFormat>(frame.format));
  colour.rgb = desc != nullptr && (desc->flags & AV_PIX_FMT_FLAG_RGB) != 0;
  colour.interlaced = frame.interlaced_frame != 0;
  colour.peak_nits = PeakNits(frame);
  return colour;
}

std::string FieldFilters(const FrameColour& colour, const ColourSettings& settings) {
  if (settings.deinterlace == Deinterlacing::kOff ||
      (settings.deinterlace == Deinterlacing::kAuto && !colour.interlaced)) {
    return "";
  }
  // Edge-directed and within the frame: each frame is deinterlaced on its own, so that one
  // frame comes out for each frame decoded, wherever the decoder sought. Off for frames of pts
  // 0, on for those of pts 1: see ColourStage::Deinterlace.
  return "estdif=mode=frame:parity=auto:deint=all:enable=t";
}

std::string LightFilters(const FrameColour& colour, const ColourSettings& settings) {
  if (colour.Hdr() && settings.hdr == HdrHandling::kKeep) {
    // As coded (the scaler turns it into RGB), or at float in linear light, BT.2020 kept.
    return settings.float_output ? Linearise(colour) + ",format=gbrpf32le" : "";
  }
  if (colour.Hdr()) {
    const double peak = colour.peak_nits > 0.0 ? colour.peak_nits : kAssumedPeakNits;
    return Linearise(colour) + ":p=709,format=gbrpf32le,tonemap=tonemap=mobius:desat=0:peak=" +
           Number(peak / kReferenceWhiteNits) + ",zscale=t=709,format=gbrp16le";
  }
  if (colour.WideGamut()) {
    return Linearise(colour) + ":p=709,format=gbrpf32le,zscale=t=" + TransferName(colour.transfer) +
           ",format=gbrp16le";
  }
  return "";
}

std::string ColourFilters(const FrameColour& colour, const ColourSettings& settings) {
  const std::string fields = FieldFilters(colour, settings);
  const std::string light = LightFilters(colour, settings);
  return fields + (fields.empty() || light.empty() ? "" : ",") + light;
}

ColourStage::ColourStage(const ColourSettings& settings, std::shared_ptr<ColourGraphPool> graphs)
    : settings_(settings),
      light_(graphs != nullptr ? std::move(graphs) : std::make_shared<ColourGraphPool>()) {}

ColourStage::~ColourStage() = default;

Status ColourStage::Apply(const AVFrame& frame, FramePtr* out) {
  out->reset();
  Release();
  const FrameColour colour = ColourOf(frame);
  const std::string fields = FieldFilters(colour, settings_);
  const std::string light = LightFilters(colour, settings_);
  FramePtr deinterlaced;
  if (!fields.empty()) {
    const Status status = Deinterlace(frame, fields, &deinterlaced);
    if (!status.ok() || light.empty()) {
      *out = std::move(deinterlaced);
      return status;
    }
  }
  if (light.empty()) return Status::Ok();
  return Convert(deinterlaced != nullptr ? *deinterlaced : frame, light, out);
}

// estdif hands a frame on only when the next one comes in. So each frame goes in twice, as
// references of its own: the second copy (pts 1, the filter on) brings the first out
// deinterlaced and stays behind; the next frame's first copy (pts 0, the filter off) brings that
// one out as it is, to be thrown away. The graph lasts from frame to frame, wherever the
// decoder sought between them.
Status ColourStage::Deinterlace(const AVFrame& frame, const std::string& filters, FramePtr* out) {
  Status status = fields_.Prepare(frame, filters);
  FramePtr copy(av_frame_clone(&frame));
  if (status.ok() && copy == nullptr) status = Status::Error("out of memory for a frame");
  for (int pts = 0; status.ok() && pts < 2; ++pts) {
    copy->pts = pts;
    status = fields_.Push(*copy);
    if (status.ok()) status = fields_.Pull(out);
  }
  if (status.ok() && *out == nullptr) status = Status::Error("the deinterlacer gave no frame");
  if (!status.ok()) {
    out->reset();
    fields_.Free();  // a graph that failed once is made anew for the next frame
  }
  return status;
}

// A graph of the pool's for this one frame: it goes back as it came, with no frame left in it.
Status ColourStage::Convert(const AVFrame& frame, const std::string& filters, FramePtr* out) {
  lent_.reset();  // a graph still held from a frame before goes back before another is lent
  FilterGraph& light = lent_.emplace(light_->Lend()).graph();
  Status status = light.Prepare(frame, filters);
  if (status.ok()) status = light.Push(frame);
  if (status.ok()) status = light.Pull(out);
  if (status.ok() && *out == nullptr) status = light.Finish(out);  // a filter held it back
  if (status.ok() && *out == nullptr) status = Status::Error("the colour conversion gave no frame");
  if (!status.ok()) {
    out->reset();
    light.Free();
    Release();
  }
  return status;
}

}  // namespace cli
