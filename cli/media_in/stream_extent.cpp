#include "cli/media_in/stream_extent.h"

#include <algorithm>

namespace cli {
namespace {

// A demuxer that cannot read a packet (its bytes lie past the end of a cut-short file) says so
// once per packet and moves on; this many in a row means the data has ended.
constexpr int kMaxFailedReads = 256;

struct PacketUnref {
  void operator()(AVPacket* packet) const { av_packet_unref(packet); }
};

// Reads from where the demuxer stands to the end of the file.
void ReadToEnd(AVFormatContext* format, const AVStream* stream, std::int64_t file_size,
               AVPacket* packet, StreamExtent* extent) {
  for (int failed = 0; failed < kMaxFailedReads;) {
    const int r = av_read_frame(format, packet);
    if (r == AVERROR_EOF) break;
    if (r < 0) {
      if (r == AVERROR(ENOMEM)) break;
      ++failed;
      continue;
    }
    std::unique_ptr<AVPacket, PacketUnref> unref(packet);
    if (packet->stream_index != stream->index) continue;
    failed = 0;
    ++extent->packets;
    const bool complete =
        (packet->flags & AV_PKT_FLAG_CORRUPT) == 0 &&
        !(file_size > 0 && packet->pos >= 0 && packet->pos + packet->size > file_size);
    const bool shown = (packet->flags & AV_PKT_FLAG_DISCARD) == 0;
    const std::int64_t pts = packet->pts != AV_NOPTS_VALUE ? packet->pts : packet->dts;
    if (!complete && pts != AV_NOPTS_VALUE) {
      extent->cut_pts = extent->cut ? std::min(extent->cut_pts, pts) : pts;
      extent->cut = true;
    }
    if (!complete || !shown) continue;
    if (pts == AV_NOPTS_VALUE) {
      extent->found = true;
      continue;
    }
    extent->last_pts = extent->has_timestamps ? std::max(extent->last_pts, pts) : pts;
    extent->has_timestamps = true;
    extent->found = true;
  }
}

// To the keyframe at or before target: the latest one's packet in keyframes, else where the
// demuxer's own seek lands.
bool SeekBefore(AVFormatContext* format, const AVStream* stream, std::int64_t target,
                const KeyframeTable* keyframes) {
  if (keyframes == nullptr || keyframes->entries.empty())
    return av_seek_frame(format, stream->index, target, AVSEEK_FLAG_BACKWARD) >= 0;
  const auto& entries = keyframes->entries;
  auto at = std::upper_bound(
      entries.begin(), entries.end(), target,
      [](std::int64_t t, const KeyframeTable::Entry& e) { return t < e.timestamp; });
  if (at != entries.begin()) --at;
  return av_seek_frame(format, -1, at->pos, AVSEEK_FLAG_BYTE) >= 0;
}

}  // namespace

Status MeasureStreamEnd(AVFormatContext* format, AVStream* stream, std::int64_t header_end,
                        StreamExtent* extent, const KeyframeTable* keyframes) {
  *extent = StreamExtent{};
  PacketPtr packet(av_packet_alloc());
  if (packet == nullptr)
    return Status::Retryable("out of memory: a packet for measuring the video");
  const std::int64_t file_size = format->pb != nullptr ? avio_size(format->pb) : -1;
  const std::int64_t start = stream->start_time != AV_NOPTS_VALUE ? stream->start_time : 0;
  const bool seekable = format->pb == nullptr || (format->pb->seekable & AVIO_SEEKABLE_NORMAL) != 0;
  if (header_end != AV_NOPTS_VALUE && header_end > start && seekable) {
    // From the keyframe before the header's end, then further back while nothing complete is
    // found there (the bytes the header points to may be missing).
    std::int64_t span = std::max<std::int64_t>(1, (header_end - start) / 64);
    for (std::int64_t target = header_end - span; target > start;
         span *= 2, target = header_end - span) {
      if (!SeekBefore(format, stream, target, keyframes)) break;
      StreamExtent tail;
      ReadToEnd(format, stream, file_size, packet.get(), &tail);
      if (tail.found && tail.has_timestamps) {
        tail.packets = 0;
        *extent = tail;
        return Status::Ok();
      }
    }
  }
  // The whole stream, from its start.
  if (av_seek_frame(format, stream->index, start, AVSEEK_FLAG_BACKWARD) < 0 &&
      avformat_seek_file(format, stream->index, INT64_MIN, start, start, 0) < 0 &&
      avformat_seek_file(format, -1, INT64_MIN, INT64_MIN, INT64_MIN, AVSEEK_FLAG_BYTE) < 0) {
    return Status::InputError("cannot go back to the start after measuring the video");
  }
  ReadToEnd(format, stream, file_size, packet.get(), extent);
  return Status::Ok();
}

}  // namespace cli
