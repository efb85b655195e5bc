// The keyframes of a stream whose container's index does not list them all: Matroska and WebM
// index only what their cues hold (some muxers cue one keyframe a cluster, a live recording
// none), MPEG-TS and MPEG-PS keep no index at all. They are found once, by reading the file's
// packets without decoding them, and every decoder of the file then seeks by them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "cli/base/status.h"
#include "cli/media_in/ffmpeg.h"

namespace cli {

struct KeyframeTable {
  // How a decoder seeks with the table.
  enum class Seek {
    // The entries are the demuxer's own (Matroska's, at its clusters): added to each decoder's
    // index, they let the demuxer seek by timestamp to any keyframe.
    kDemuxerIndex,
    // The entries are the keyframes' packets: a decoder seeks to a keyframe's byte position, and
    // the demuxer picks up the stream there (a transport stream resyncs on its own packets).
    kBytes,
  };
  struct Entry {
    std::int64_t timestamp = 0;  // presentation time (the demuxer's index time for kDemuxerIndex)
    std::int64_t pos = 0;        // byte position
    int size = 0;
    int distance = 0;
    int flags = AVINDEX_KEYFRAME;
  };
  Seek seek = Seek::kBytes;
  std::vector<Entry> entries;  // by timestamp
};

// Whether a decoder of this file seeks better with a keyframe table than with the demuxer's
// index, and how it would seek: the container's index may lack keyframes, the stream has
// pictures that refer to others, and the file is local (reading a remote one whole costs more
// than the seeks it saves).
bool WantsKeyframeTable(const AVFormatContext& format, const AVStream& stream,
                        const std::string& path, KeyframeTable::Seek* seek);

// Reads every packet of stream (one of format's, opened on path) in a demuxer of its own, and
// lists its keyframes. An empty table when the file gives none.
Status ScanKeyframes(const std::string& path, const AVStream& stream, KeyframeTable::Seek seek,
                     KeyframeTable* table);

}  // namespace cli
