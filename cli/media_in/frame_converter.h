// Decoded pictures to host worlds of the project's depth (8-bit, 16-bit or float ARGB with
// straight alpha; opaque where the video has no alpha), through libswscale, after the colour
// stage has brought them into the sheet's working space where they were not in it.
//
// Non-square pixels are resampled to square ones: the width becomes width * pixel aspect
// (rounded), the height stays, so the layer looks as a player shows it. A rotation in the
// stream is applied after that, so the layer stands upright.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "cli/base/status.h"
#include "cli/media_in/colour_stage.h"
#include "cli/media_in/ffmpeg.h"
#include "cli/media_in/orientation.h"
#include "headless/world.h"

namespace cli {

struct PictureLayout {
  int square_width = 0;  // the decoded picture's width in square pixels
  int height = 0;        // the decoded picture's height
  Rotation rotation = Rotation::k0;

  PixelPos LayerSize() const { return TurnedSize(rotation, square_width, height); }
};

PictureLayout LayoutFor(int width, int height, AVRational sample_aspect, Rotation rotation);

// The same picture scaled to width pixels across as it stands upright, its height in proportion
// (rounded, at least 1 pixel): a thumbnail made by the one scaling pass of the conversion.
PictureLayout FittedToWidth(const PictureLayout& layout, int width);

struct AvFreer {
  void operator()(std::uint8_t* p) const { av_free(p); }
};

class FrameConverter {
 public:
  // graphs: the colour stage's graphs, shared with the stream's other converters (null: its own).
  FrameConverter(const PictureLayout& layout, headless::Depth depth,
                 const ColourSettings& colour = ColourSettings{},
                 std::shared_ptr<ColourGraphPool> graphs = nullptr);

  Status Convert(const AVFrame& frame, std::unique_ptr<headless::OwnedWorld>* world);
  // The most a converter's own copy of the scaled picture takes (made at its first frame that
  // needs one, kept for the next).
  static std::size_t CopyBytes(const PictureLayout& layout, headless::Depth depth);

  // Threads the scaler splits each picture among, in slices of rows (1: the caller's thread
  // alone). The pixels are the same for any count; a new count takes effect at the next frame.
  void set_scaler_threads(int threads) { scaler_threads_ = threads < 1 ? 1 : threads; }
  int scaler_threads() const { return scaler_threads_; }

 private:
  // Where the scaler writes: one packed plane or three, in one block of bytes.
  struct ScaledRows {
    std::uint8_t* data[4] = {};
    int linesize[4] = {};
    std::size_t bytes = 0;
  };

  // Convert's steps.
  Status PlaceInWorld(const AVFrame& picture, headless::OwnedWorld& world);
  AVPixelFormat ScaledFormatFor(const AVFrame& picture) const;
  Status PrepareScaler(const AVFrame& frame, AVPixelFormat scaled);
  SwsContext* SlicedScaler(const AVFrame& frame, AVPixelFormat scaled);
  Status MakeWorld(std::unique_ptr<headless::OwnedWorld>* world) const;
  Status Scale(const AVFrame& frame, AVPixelFormat scaled, const ScaledRows& rows);
  Status ScaleInSlices(const AVFrame& frame, AVPixelFormat scaled, const ScaledRows& rows);
  Status PrepareScaledCopy(AVPixelFormat scaled);
  void PlaceScaledCopy(headless::OwnedWorld& world) const;
  enum class PlaneKind { k8, k16, kLinearFloat };  // the planes' samples
  void PlaceRgbPlanes(const ScaledRows& planes, PlaneKind kind, headless::OwnedWorld& world) const;

  PictureLayout layout_;
  headless::Depth depth_;
  ColourStage colour_;
  AVPixelFormat scaled_format_;  // packed: ARGB or RGBA64
  SwsPtr sws_;
  int scaler_threads_ = 1;
  // What the sliced scaler in sws_ was made for (threads 0: sws_ is not a sliced one).
  struct SlicedFor {
    int width = 0, height = 0, format = -1, scaled = -1, threads = 0;
    bool operator==(const SlicedFor& o) const {
      return width == o.width && height == o.height && format == o.format && scaled == o.scaled &&
             threads == o.threads;
    }
  } sliced_for_;
  std::unique_ptr<std::uint8_t, AvFreer> buffer_;
  std::size_t buffer_bytes_ = 0;
  ScaledRows copy_;  // the rows in buffer_ for the frame being converted
};

}  // namespace cli
