// Where one input's sheets go: a pending file that becomes the output once complete, or a
// temporary file copied to standard output; each sheet written there as a still image, or as
// the next frame of the video.
#pragma once

#include <memory>
#include <string>

#include "cli/base/status.h"
#include "cli/media_in/media_timing.h"
#include "cli/media_in/video_decoder.h"
#include "cli/media_out/image_writers.h"
#include "cli/media_out/overlapped_writer.h"
#include "cli/media_out/pending_file.h"
#include "cli/media_out/video_writer.h"
#include "cli/program/options.h"
#include "cli/program/renames.h"
#include "headless/world.h"

namespace cli {

// Where the sheets are written until the output is complete: a temporary file copied to
// standard output, or the pending file that becomes the output.
struct OutputPlace {
  bool to_stdout = false;
  std::string write_path;
  std::unique_ptr<PendingFile> pending;
  Status Complete() const;
};

// Makes the place ready (fails when the output exists without -y); messages from then on name
// the output, not the file the writers see.
Status PrepareOutput(const Options& options, Renames* renames, OutputPlace* place);

// The video being written, when the output is one: opened at the first sheet, each sheet then
// encoded on a thread of its own while the next renders.
struct VideoOutput {
  std::unique_ptr<VideoWriter> writer;
  std::unique_ptr<OverlappedWriter> overlapped;  // let go before the writer it feeds
  // Every sheet handed in is written (or the first failure among them).
  Status Wait() { return overlapped != nullptr ? overlapped->Wait() : Status::Ok(); }
  // The video's end, once every sheet is written.
  Status Finish() { return writer != nullptr ? writer->Finish() : Status::Ok(); }
};

// A still image of kind (PNG, EXR, JPEG or WebP) at path, with the options' quality, depth and
// compression. A PNG carries cicp when present, an EXR then BT.2020's chromaticities.
Status WriteStill(const Options& options, OutputKind kind, const headless::OwnedWorld& sheet,
                  const std::string& path, const CicpTag& cicp = CicpTag{});

// One sheet into the output: a still image at write_path, or the next frame of *video, tagged
// as WriteStill says.
Status WriteSheet(const Options& options, std::shared_ptr<const headless::OwnedWorld> sheet,
                  const std::string& write_path, const MediaTiming& timing, headless::Depth depth,
                  VideoOutput* video, const CicpTag& cicp);

// Whether sheets of width x height fit the output the options name, checked before the render.
Status CheckOutputFits(const Options& options, A_long width, A_long height);

// The cICP chunk of a PNG of HDR kept as it is (BT.2020 with PQ or HLG); none otherwise.
CicpTag KeptHdrTag(const Options& options, const StreamInfo* stream);

}  // namespace cli
