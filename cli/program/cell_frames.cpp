#include "cli/program/cell_frames.h"

#include <algorithm>
#include <filesystem>
#include <memory>
#include <system_error>

#include "cli/dressing/clip_facts.h"
#include "cli/media_out/pending_file.h"
#include "cli/program/sheet_output.h"

namespace cli {
namespace {

// The input's name without its extension, as {stem} of -o says it.
std::string StemOf(const Options& options) { return OutputNameFor("{stem}", options.input); }

// The frame the cell of layer index shows, at the clip's own size: the layer's frame itself at
// full resolution (the effect's very input), else the clip's frame it was reduced from.
Status FullSizeFrame(ClipLayer* layer, const MediaTiming& layer_timing, std::int64_t index,
                     std::shared_ptr<const headless::OwnedWorld>* frame) {
  if (layer->downsample() == 1) {
    *frame = layer->FrameAt(FrameStart(layer_timing, index));
    return Status::Ok();
  }
  // Every sheet is rendered by now: nothing else asks the clip for frames.
  return layer->source().Frame(layer->ShownFor(index), frame);
}

}  // namespace

Status CheckFramesFolder(const Options& options) {
  if (options.frames_folder.empty()) return Status::Ok();
  if (options.has_range)
    return Status::Error(
        "--frames saves the cells of one sheet; a --range has many, so leave "
        "out one or the other");
  if (IsSeekPreview(options))
    return Status::Error("--frames saves a contact sheet's cells; a seek preview has none");
  return Status::Ok();
}

std::string CellFramePath(const std::string& folder, const std::string& stem, int cell,
                          int cell_count, double seconds) {
  const std::size_t digits = std::max<std::size_t>(2, std::to_string(cell_count).size());
  std::string number = std::to_string(cell + 1);
  number.insert(0, digits - std::min(digits, number.size()), '0');
  // No colons: they are not allowed in file names everywhere.
  std::string time = ClockText(seconds);
  std::replace(time.begin(), time.end(), ':', '-');
  return folder + "/" + stem + ".cell-" + number + "." + time;
}

Status SaveCellFrames(const Options& options, ClipLayer* layer, const MediaTiming& layer_timing,
                      const std::vector<std::int64_t>& cells,
                      const std::function<std::int64_t(std::int64_t)>& clip_frame,
                      const MediaTiming& clip_timing) {
  const std::string folder = OutputNameFor(options.frames_folder, options.input);
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  if (error)
    return Status::Error("--frames: cannot make the folder " + folder + ": " + error.message());
  const OutputKind kind =
      options.output_kind == OutputKind::kVideo ? OutputKind::kPng : options.output_kind;
  const char* extension = kind == OutputKind::kJpeg   ? ".jpg"
                          : kind == OutputKind::kWebp ? ".webp"
                          : kind == OutputKind::kExr  ? ".exr"
                                                      : ".png";
  for (std::size_t j = 0; j < cells.size(); ++j) {
    const std::int64_t index = cells[j];
    if (index < 0 || index >= layer_timing.frame_count) continue;
    std::shared_ptr<const headless::OwnedWorld> frame;
    Status status = FullSizeFrame(layer, layer_timing, index, &frame);
    if (!status.ok()) return status;
    const std::string path =
        CellFramePath(folder, StemOf(options), static_cast<int>(j), static_cast<int>(cells.size()),
                      SecondsOf(clip_timing, clip_frame(index))) +
        extension;
    std::unique_ptr<PendingFile> pending;
    status = PendingFile::Create(path, options.overwrite, &pending);
    if (status.ok()) status = WriteStill(options, kind, *frame, pending->temp_path());
    if (status.ok()) status = pending->Commit();
    if (!status.ok()) return status;
  }
  return Status::Ok();
}

}  // namespace cli
