// The sheet's working space: every frame comes to the effect with BT.709 primaries and the
// BT.709 transfer, as SDR video is shown. Frames coded otherwise (PQ or HLG, BT.2020 or P3
// primaries, interlaced) go through libavfilter graphs first: zscale (libzimg) for the
// transfer and primaries, tonemap (Mobius, reference white of 203 nits at SDR white) for HDR,
// estdif for fields. SDR BT.601 and BT.709 progressive frames skip the stage untouched.
//
// One stage belongs to one converter, and so to one thread. Its deinterlacer's graph is its
// own; the graphs for the light and colours come from a pool the stage may share with the other
// converters of the stream (colour_graph_pool.h), one lent for each frame.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "cli/base/status.h"
#include "cli/media_in/colour_graph_pool.h"
#include "cli/media_in/ffmpeg.h"
#include "cli/media_in/filter_graph.h"

namespace cli {

enum class HdrHandling {
  kToneMap,  // HDR is tone-mapped into the working space
  kKeep,     // HDR stays as coded (16-bit) or in linear light (float), with BT.2020 primaries
};
enum class Deinterlacing { kAuto, kOn, kOff };  // auto: frames flagged interlaced

struct ColourSettings {
  HdrHandling hdr = HdrHandling::kToneMap;
  Deinterlacing deinterlace = Deinterlacing::kAuto;
  bool float_output =
      false;  // the project is float: keep gives linear light (set by the converter)
};

// Light of SDR white in an HDR signal (ITU-R BT.2408), and the peak assumed for HDR whose
// file names none (the usual mastering display).
inline constexpr double kReferenceWhiteNits = 203.0;
inline constexpr double kAssumedPeakNits = 1000.0;

// What a frame says about its colours, unlabelled values filled in as players assume them.
struct FrameColour {
  AVColorTransferCharacteristic transfer = AVCOL_TRC_BT709;
  AVColorPrimaries primaries = AVCOL_PRI_BT709;
  AVColorSpace matrix = AVCOL_SPC_BT709;
  bool full_range = false;
  bool rgb = false;  // coded as RGB, not YUV
  bool interlaced = false;
  double peak_nits = 0.0;  // from the mastering display or content light data; 0: not given

  bool Hdr() const;
  bool WideGamut() const;  // primaries beyond BT.709's that zscale knows
};

FrameColour ColourOf(const AVFrame& frame);
// Full-range YUV: labelled so, or in one of the JPEG pixel formats.
bool FullRange(const AVFrame& frame);

// The filters that bring a frame of these colours into the working space (or, with keep, into
// the HDR output's); empty when the frame is there already. They are the deinterlacer's, if
// any, then those for the light and colours, each run in a graph of its own.
std::string ColourFilters(const FrameColour& colour, const ColourSettings& settings);
std::string FieldFilters(const FrameColour& colour, const ColourSettings& settings);
std::string LightFilters(const FrameColour& colour, const ColourSettings& settings);

class ColourStage {
 public:
  // graphs null: a pool of the stage's own, which keeps its one graph from frame to frame.
  explicit ColourStage(const ColourSettings& settings,
                       std::shared_ptr<ColourGraphPool> graphs = nullptr);
  ~ColourStage();
  ColourStage(const ColourStage&) = delete;
  ColourStage& operator=(const ColourStage&) = delete;

  // The frame in the working space; *out stays null when the frame is there already. The
  // graph that made *out stays the stage's until Release (or the next Apply), so that no other
  // converter is lent it while *out still holds a picture of its frame pools: the other would
  // make the graph's pools grow a picture more.
  Status Apply(const AVFrame& frame, FramePtr* out);
  void Release() { lent_.reset(); }

 private:
  Status Deinterlace(const AVFrame& frame, const std::string& filters, FramePtr* out);
  Status Convert(const AVFrame& frame, const std::string& filters, FramePtr* out);

  ColourSettings settings_;
  FilterGraph fields_;  // the deinterlacer, kept from frame to frame
  std::shared_ptr<ColourGraphPool> light_;
  std::optional<ColourGraphPool::Loan> lent_;  // the graph of the last frame, until Release
};

}  // namespace cli
