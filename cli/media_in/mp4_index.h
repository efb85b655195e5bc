// An MP4 or QuickTime file whose index is missing. Such a file keeps the index of its frames
// (the moov box) in one place, often after the picture data; a copy cut short there has its
// pictures and nothing to find them by, and FFmpeg says only "Invalid data found".
#pragma once

#include <string>

namespace cli {

// For a file FFmpeg could not open: the reason in the user's words when it is an MP4 or
// QuickTime file with picture data and no index; empty otherwise.
std::string MissingMp4IndexText(const std::string& path);

}  // namespace cli
