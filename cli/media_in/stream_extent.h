// Where a stream's decodable pictures really end. A container's header may promise more than
// the file holds (a copy cut short) or count pictures an edit list hides, so the end is read
// from the packets themselves: those near the end when the demuxer can seek there, else all of
// them (read, never decoded).
#pragma once

#include <cstdint>

#include "cli/base/status.h"
#include "cli/media_in/ffmpeg.h"
#include "cli/media_in/keyframe_scan.h"

namespace cli {

struct StreamExtent {
  bool found = false;         // a complete, shown packet was met
  std::int64_t last_pts = 0;  // the latest presentation time among them, in the stream's time base
  std::int64_t packets = 0;   // packets counted when the whole stream was read (else 0)
  bool has_timestamps = false;  // false: the packets carry no times, count them instead
  bool cut = false;             // a packet came incomplete: the shown pictures stop before it
  std::int64_t cut_pts = 0;     // the earliest presentation time among incomplete packets
};

// Reads packets of stream from a little before header_end (AV_NOPTS_VALUE when the header gives
// no end) to the end of the file. Leaves the demuxer at an unknown place: seek before reading.
// With keyframes (sought by bytes), the read starts at a keyframe's packet: a demuxer without
// an index may land anywhere, after a picture decoded earlier and shown last.
Status MeasureStreamEnd(AVFormatContext* format, AVStream* stream, std::int64_t header_end,
                        StreamExtent* extent, const KeyframeTable* keyframes = nullptr);

}  // namespace cli
