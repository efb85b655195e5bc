#include "cli/media_in/colour_stage.h"

#include <cstdio>

extern "C" {
#include <libavfilter/avfilter.h>
#include <libavfilter/buffersink.h>
#include <libavfilter/buffersrc.h>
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

std::string ColourFilters(const FrameColour& colour, const ColourSettings& settings) {
  std::string filters;
  auto then = [&filters](const std::string& next) {
    filters += (filters.empty() ? "" : ",") + next;
  };
  // Edge-directed and within the frame: each frame is deinterlaced on its own, so that one
  // frame comes out for each frame decoded, wherever the decoder sought.
  if (settings.deinterlace == Deinterlacing::kOn ||
      (settings.deinterlace == Deinterlacing::kAuto && colour.interlaced)) {
    then("estdif=mode=frame:parity=auto:deint=all");
  }
  if (colour.Hdr() && settings.hdr == HdrHandling::kKeep) {
    // As coded (the scaler turns it into RGB), or at float in linear light, BT.2020 kept.
    if (settings.float_output) then(Linearise(colour) + ",format=gbrpf32le");
  } else if (colour.Hdr()) {
    const double peak = colour.peak_nits > 0.0 ? colour.peak_nits : kAssumedPeakNits;
    then(Linearise(colour) + ":p=709,format=gbrpf32le,tonemap=tonemap=mobius:desat=0:peak=" +
         Number(peak / kReferenceWhiteNits) + ",zscale=t=709,format=gbrp16le");
  } else if (colour.WideGamut()) {
    then(Linearise(colour) + ":p=709,format=gbrpf32le,zscale=t=" + TransferName(colour.transfer) +
         ",format=gbrp16le");
  }
  return filters;
}

ColourStage::~ColourStage() { Free(); }

void ColourStage::Free() {
  avfilter_graph_free(&graph_);
  source_ = nullptr;
  sink_ = nullptr;
  built_for_.clear();
}

Status ColourStage::Apply(const AVFrame& frame, FramePtr* out) {
  out->reset();
  const std::string filters = ColourFilters(ColourOf(frame), settings_);
  if (filters.empty()) return Status::Ok();
  const std::string key = filters + "|" + std::to_string(frame.width) + "x" +
                          std::to_string(frame.height) + "|" + std::to_string(frame.format);
  if (key != built_for_) {
    Free();
    const Status built = Build(frame, filters);
    if (!built.ok()) {
      Free();
      return built;
    }
    built_for_ = key;
  }
  return Run(frame, out);
}

Status ColourStage::Build(const AVFrame& frame, const std::string& filters) {
  graph_ = avfilter_graph_alloc();
  if (graph_ == nullptr) return Status::Error("cannot make the colour conversion's filter graph");
  graph_->nb_threads = 1;  // each converter is a thread of its own already
  const AVRational aspect =
      frame.sample_aspect_ratio.num > 0 ? frame.sample_aspect_ratio : AVRational{1, 1};
  const std::string args = "video_size=" + std::to_string(frame.width) + "x" +
                           std::to_string(frame.height) +
                           ":pix_fmt=" + std::to_string(frame.format) +
                           ":time_base=1/1:pixel_aspect=" + std::to_string(aspect.num) + "/" +
                           std::to_string(aspect.den);
  int code = avfilter_graph_create_filter(&source_, avfilter_get_by_name("buffer"), "in",
                                          args.c_str(), nullptr, graph_);
  if (code >= 0) {
    code = avfilter_graph_create_filter(&sink_, avfilter_get_by_name("buffersink"), "out", nullptr,
                                        nullptr, graph_);
  }
  AVFilterInOut* outputs = avfilter_inout_alloc();
  AVFilterInOut* inputs = avfilter_inout_alloc();
  if (code >= 0 && (outputs == nullptr || inputs == nullptr)) code = AVERROR(ENOMEM);
  if (code >= 0) {
    outputs->name = av_strdup("in");
    outputs->filter_ctx = source_;
    inputs->name = av_strdup("out");
    inputs->filter_ctx = sink_;
    code = avfilter_graph_parse_ptr(graph_, filters.c_str(), &inputs, &outputs, nullptr);
  }
  avfilter_inout_free(&inputs);
  avfilter_inout_free(&outputs);
  if (code >= 0) code = avfilter_graph_config(graph_, nullptr);
  if (code < 0) {
    return Status::Error("cannot set up the colour conversion (" + filters +
                         "): " + AvErrorText(code));
  }
  return Status::Ok();
}

Status ColourStage::Run(const AVFrame& frame, FramePtr* out) {
  int code = av_buffersrc_add_frame_flags(source_, const_cast<AVFrame*>(&frame),
                                          AV_BUFFERSRC_FLAG_KEEP_REF);
  FramePtr filtered(av_frame_alloc());
  if (code >= 0 && filtered == nullptr) code = AVERROR(ENOMEM);
  if (code >= 0) code = av_buffersink_get_frame(sink_, filtered.get());
  if (code == AVERROR(EAGAIN)) {
    // A filter that waits for the next frame (estdif keeps one back) gives this one up at the
    // end of its input; the next frame, which may come from anywhere in the clip after a
    // seek, then gets a graph of its own.
    code = av_buffersrc_add_frame_flags(source_, nullptr, 0);
    if (code >= 0) code = av_buffersink_get_frame(sink_, filtered.get());
    Free();
  }
  if (code < 0) {
    Free();  // a graph that failed once is made anew for the next frame
    return Status::Error("the colour conversion failed: " + AvErrorText(code));
  }
  *out = std::move(filtered);
  return Status::Ok();
}

}  // namespace cli
