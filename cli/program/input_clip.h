// The clip one input's run renders: the built-in clip, a file, or a copy of standard input,
// opened at the project's depth; and the facts of it that the header shows.
#pragma once

#include <memory>
#include <string>

#include "cli/base/status.h"
#include "cli/dressing/sheet_decorations.h"
#include "cli/media_in/frame_source.h"
#include "cli/program/options.h"
#include "cli/program/renames.h"
#include "cli/scheduling/video_frame_source.h"

namespace cli {

// --depth 8, 16 or 32 as the headless host's depth.
headless::Depth DepthOf(int bits);

// Opens options.input into *clip; *video_source is the clip when it is a file, and *note a line
// for the user about it (a file cut short) or empty. Standard input is named so in every later
// message.
Status OpenClip(const Options& options, headless::Depth depth, Renames* renames,
                std::unique_ptr<FrameSource>* clip, VideoFrameSource** video_source,
                std::string* note);

// The clip's name, size, rate, codec and file size, for the header.
ClipFacts FactsOf(const Options& options, const FrameSource& clip);

}  // namespace cli
