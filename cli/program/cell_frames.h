// --frames DIR: besides the sheet, each cell's frame as a still image of its own at the clip's
// size (upright, square pixels; with --downsample too), named for its input, its cell and the
// time it shows: holiday.cell-03.0-00-12.500.png.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "cli/base/status.h"
#include "cli/effect/clip_layer.h"
#include "cli/media_in/media_timing.h"
#include "cli/program/options.h"

namespace cli {

// Refuses --frames where there is no one sheet whose cells it could save (a video, a preview).
Status CheckFramesFolder(const Options& options);

// The file of cell (from 0) of cell_count showing the clip's frame at seconds, in folder.
std::string CellFramePath(const std::string& folder, const std::string& stem, int cell,
                          int cell_count, double seconds);

// Each cell that shows a frame (cells: the layer's frame index of each, those outside the
// layer skipped) saved from the layer; clip_frame gives the clip's frame a layer index shows.
// The folder is made when missing.
Status SaveCellFrames(const Options& options, ClipLayer* layer, const MediaTiming& layer_timing,
                      const std::vector<std::int64_t>& cells,
                      const std::function<std::int64_t(std::int64_t)>& clip_frame,
                      const MediaTiming& clip_timing);

}  // namespace cli
