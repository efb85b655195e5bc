/*
 * Takes finished sheets to a file or to standard output. PrepareOutput chooses the path the
 * writers use, WriteSheet is then called for each sheet, and OutputPlace::Complete publishes the
 * result. A video must be waited for and finished before that, since Complete only copies or
 * commits what is already at write_path. Still images are written during the call, while a video
 * keeps its writer and encoding thread in VideoOutput from one call to the next.
 */
#include "cli/program/sheet_output.h"

#include <utility>

#include "cli/media_out/exr_chromaticities.h"
#include "cli/media_out/image_writers.h"
#include "cli/media_out/sheet_size_limits.h"
#include "cli/media_out/standard_streams.h"

namespace cli {
Status WriteStill(const Options& options, OutputKind kind, const headless::OwnedWorld& sheet,
                  const std::string& path, const CicpTag& cicp) {
  switch (kind) {
    case OutputKind::kExr:
      // HDR kept in linear light keeps BT.2020's primaries too; SDR is in BT.709's.
      return WriteExr(sheet, path, options.exr_compression,
                      cicp.present() ? &kBt2020Chromaticities : &kBt709Chromaticities);
    case OutputKind::kJpeg: return WriteJpeg(sheet, options.quality, path);
    case OutputKind::kWebp: return WriteWebp(sheet, options.quality, path);
    default:
      // PNG is written with 8 or 16 bits here, so every depth other than 8, float included, goes
      // out as 16.
      return WritePng(sheet, options.depth_bits == 8 ? 8 : 16, path, options.png_level, cicp);
  }
}

Status CheckOutputFits(const Options& options, A_long width, A_long height) {
  switch (options.output_kind) {
    case OutputKind::kVideo: return VideoSheetFits(options.output, width, height);
    case OutputKind::kJpeg: return CheckSheetSize(SheetFormat::kJpeg, width, height);
    case OutputKind::kWebp: return CheckSheetSize(SheetFormat::kWebp, width, height);
    default: return Status::Ok();
  }
}

CicpTag KeptHdrTag(const Options& options, const StreamInfo* stream) {
  if (options.colour.hdr != HdrHandling::kKeep || stream == nullptr) return CicpTag{};
  // Only PQ (SMPTE 2084) and HLG (ARIB STD-B67) count as HDR, so an SDR stream gets no tag even
  // when the options ask to keep HDR.
  if (stream->transfer != AVCOL_TRC_SMPTE2084 && stream->transfer != AVCOL_TRC_ARIB_STD_B67) {
    return CicpTag{};
  }
  // FFmpeg numbers primaries and transfers by their H.273 code points.
  return CicpTag{static_cast<std::uint8_t>(AVCOL_PRI_BT2020),
                 static_cast<std::uint8_t>(stream->transfer)};
}

Status OutputPlace::Complete() const {
  // pending is set only when the output is a file, so to_stdout has to be tested before it is
  // used.
  return to_stdout ? CopyToStandardOutput(write_path) : pending->Commit();
}

Status PrepareOutput(const Options& options, Renames* renames, OutputPlace* place) {
  PendingFile::CleanUpOnSignals();
  place->to_stdout = options.output == kStandardStream;
  if (place->to_stdout) {
    Status status = TemporaryOutput(&place->write_path);
    if (!status.ok()) return status;
    renames->Add(place->write_path, "standard output");
    return Status::Ok();
  }
  Status status = PendingFile::Create(options.output, options.overwrite, &place->pending);
  if (!status.ok()) return status;
  place->write_path = place->pending->temp_path();
  // Writers see the pending file's own path; the user knows the output by its name.
  renames->Add(place->write_path, options.output);
  return Status::Ok();
}

Status WriteSheet(const Options& options, std::shared_ptr<const headless::OwnedWorld> sheet,
                  const std::string& write_path, const MediaTiming& timing, headless::Depth depth,
                  VideoOutput* video, const CicpTag& cicp) {
  if (options.output_kind != OutputKind::kVideo)
    return WriteStill(options, options.output_kind, *sheet, write_path, cicp);
  // The size is taken from the first rendered sheet, which is why the video cannot be opened any
  // earlier.
  if (video->writer == nullptr) {
    Status status =
        VideoWriter::Open(write_path, options.output, sheet->shape().width, sheet->shape().height,
                          FrameRate{timing.time_scale, timing.time_step}, depth, &video->writer);
    if (!status.ok()) return status;
    video->overlapped = std::make_unique<OverlappedWriter>(video->writer.get());
  }
  // Ownership is shared because encoding goes on after this returns. Ok does not yet mean the
  // sheet is written: a failure may show only at VideoOutput::Wait.
  return video->overlapped->Write(std::move(sheet));
}

}  // namespace cli
