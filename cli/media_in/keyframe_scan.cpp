#include "cli/media_in/keyframe_scan.h"

#include <algorithm>

#include "cli/base/out_of_memory.h"

namespace cli {
namespace {

// Index entries a demuxer keeps before it thins them out: enough for every keyframe of a long
// film with a keyframe a frame (24 bytes an entry).
constexpr unsigned kMaxIndexBytes = 1u << 26;

bool IsLocal(const std::string& path) {
  return path.find("://") == std::string::npos || path.rfind("file:", 0) == 0;
}

bool IntraOnly(const AVStream& stream) {
  const AVCodecDescriptor* d = avcodec_descriptor_get(stream.codecpar->codec_id);
  return d == nullptr || (d->props & AV_CODEC_PROP_INTRA_ONLY) != 0;
}

// The stream of the scanning demuxer that is the decoder's stream: the same id (a transport
// stream's PID, a Matroska track's number), or else the same place.
bool SameStream(const AVStream& a, const AVStream& wanted) {
  if (a.codecpar->codec_type != wanted.codecpar->codec_type) return false;
  return wanted.id != 0 ? a.id == wanted.id : a.index == wanted.index;
}

struct PacketUnref {
  AVPacket* packet;
  ~PacketUnref() { av_packet_unref(packet); }
};

// Keyframes of the stream from its packets; streams a transport stream announces as it goes
// are left out as they appear.
Status ReadKeyframePackets(AVFormatContext* format, const AVStream& wanted,
                           std::vector<KeyframeTable::Entry>* entries) {
  PacketPtr packet(av_packet_alloc());
  if (packet == nullptr) return OutOfMemory("a packet for finding keyframes");
  unsigned streams_seen = 0;
  for (;;) {
    for (; streams_seen < format->nb_streams; ++streams_seen) {
      AVStream* s = format->streams[streams_seen];
      if (!SameStream(*s, wanted)) s->discard = AVDISCARD_ALL;
    }
    const int r = av_read_frame(format, packet.get());
    if (r == AVERROR_EOF) return Status::Ok();
    if (r < 0) return Status::InputError("reading for keyframes: " + AvErrorText(r));
    const PacketUnref unref{packet.get()};
    const AVPacket& p = *packet;
    if (!SameStream(*format->streams[p.stream_index], wanted)) continue;
    if ((p.flags & AV_PKT_FLAG_KEY) == 0 || (p.flags & AV_PKT_FLAG_CORRUPT) != 0) continue;
    if (p.pts == AV_NOPTS_VALUE || p.pos < 0) continue;
    entries->push_back(KeyframeTable::Entry{p.pts, p.pos, p.size, 0, AVINDEX_KEYFRAME});
  }
}

// The demuxer's index of the stream, as it stands after reading every packet.
void TakeDemuxerIndex(const AVFormatContext& format, const AVStream& wanted,
                      std::vector<KeyframeTable::Entry>* entries) {
  entries->clear();
  for (unsigned i = 0; i < format.nb_streams; ++i) {
    AVStream* s = format.streams[i];
    if (!SameStream(*s, wanted)) continue;
    const int count = avformat_index_get_entries_count(s);
    for (int e = 0; e < count; ++e) {
      const AVIndexEntry* entry = avformat_index_get_entry(s, e);
      if ((entry->flags & AVINDEX_KEYFRAME) == 0) continue;
      entries->push_back(KeyframeTable::Entry{entry->timestamp, entry->pos, entry->size,
                                              entry->min_distance, entry->flags});
    }
    return;
  }
}

}  // namespace

bool WantsKeyframeTable(const AVFormatContext& format, const AVStream& stream,
                        const std::string& path, KeyframeTable::Seek* seek) {
  if (IntraOnly(stream) || !IsLocal(path)) return false;
  if (format.pb == nullptr || (format.pb->seekable & AVIO_SEEKABLE_NORMAL) == 0) return false;
  const std::string name = format.iformat->name;
  if (name == "matroska,webm") {
    *seek = KeyframeTable::Seek::kDemuxerIndex;
    return true;
  }
  if ((name == "mpegts" || name == "mpeg") && (format.iformat->flags & AVFMT_NO_BYTE_SEEK) == 0) {
    *seek = KeyframeTable::Seek::kBytes;
    return true;
  }
  return false;
}

Status ScanKeyframes(const std::string& path, const AVStream& stream, KeyframeTable::Seek seek,
                     KeyframeTable* table) {
  *table = KeyframeTable{};
  table->seek = seek;
  AVFormatContext* raw = avformat_alloc_context();
  if (raw == nullptr) return OutOfMemory("a demuxer for finding keyframes");
  raw->max_index_size = kMaxIndexBytes;
  const int r = avformat_open_input(&raw, path.c_str(), nullptr, nullptr);
  if (r < 0) return Status::InputError("cannot open " + path + " again: " + AvErrorText(r));
  FormatInputPtr format(raw);
  std::vector<KeyframeTable::Entry> entries;
  const Status status = ReadKeyframePackets(format.get(), stream, &entries);
  if (!status.ok()) return status;
  if (seek == KeyframeTable::Seek::kDemuxerIndex) TakeDemuxerIndex(*format, stream, &entries);
  std::sort(entries.begin(), entries.end(),
            [](const KeyframeTable::Entry& a, const KeyframeTable::Entry& b) {
              return a.timestamp < b.timestamp;
            });
  entries.erase(std::unique(entries.begin(), entries.end(),
                            [](const KeyframeTable::Entry& a, const KeyframeTable::Entry& b) {
                              return a.timestamp == b.timestamp;
                            }),
                entries.end());
  table->entries = std::move(entries);
  return Status::Ok();
}

}  // namespace cli
