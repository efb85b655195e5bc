// One input to a seek preview: the frame on screen at the start of every --interval, as
// thumbnails on sprite sheets the effect draws (one contact sheet a sprite), written as a WebVTT
// file with its sprites beside it or as one BIF file.
#pragma once

#include <string>

#include "cli/base/status.h"
#include "cli/program/input_steps.h"
#include "cli/program/options.h"
#include "cli/program/renames.h"
#include "cli/program/render_input.h"

namespace cli {

// Sprite sprite (from 0) of NAME.vtt: NAME-001.jpg, NAME-002.jpg, ... in the format kind.
std::string SpriteName(const std::string& vtt_path, int sprite, OutputKind kind);

// options.output is a .vtt or .bif file name (not a pattern).
Status RenderSeekPreview(const Options& options, const InputRun& run, Renames* renames,
                         Doing* doing);

}  // namespace cli
