// Where a keyframe's own picture lies, beside where an index of decoding times puts it.
//
// An MP4 index holds each picture's decoding time, and a keyframe's slot is read from it as
// its decoding time plus the stream's reordering delay (the distance at the first entry). A
// keyframe that opens an open group is decoded before the pictures shown just before it (its
// leading pictures, which refer to the group before): its own picture comes later than the
// index says, by as many slots as it has of them. Those pictures are decoded going on through
// the group before, never from the keyframe; taken for its group's, a decoder sent there
// finds nothing and decodes the whole group before again.
#include <algorithm>

#include "cli/media_in/video_decoder.h"

namespace cli {

std::int64_t VideoDecoder::MeasureKeyframeLead() {
  // A keyframe table holds presentation times; an index without reordering has no lead.
  if (keyframes_ != nullptr || IndexShift() <= 0) return 0;
  // The second keyframe's packet tells it: the encoder lays every group out alike (a group it
  // lays out otherwise costs time, never a wrong frame).
  const int entries = IndexEntries();
  int second = 1;
  while (second < entries && !IndexKeyframe(second)) ++second;
  if (second >= entries) return 0;
  // Sought as seeks for a slot go: by the time the index puts its picture at.
  if (av_seek_frame(format_.get(), stream_->index, IndexTime(second) + IndexShift(),
                    AVSEEK_FLAG_BACKWARD) < 0)
    return 0;
  AVPacket* packet = av_packet_alloc();
  if (packet == nullptr) return 0;
  std::int64_t lead = 0;
  while (av_read_frame(format_.get(), packet) >= 0) {
    const bool ours = packet->stream_index == stream_->index;
    const bool key = (packet->flags & AV_PKT_FLAG_KEY) != 0;
    if (ours && key && packet->pts != AV_NOPTS_VALUE && packet->dts != AV_NOPTS_VALUE &&
        packet->dts > IndexTime(0)) {
      lead = std::max<std::int64_t>(0, SlotOf(packet->pts) - SlotOf(packet->dts + IndexShift()));
    }
    av_packet_unref(packet);
    if (ours) break;
  }
  av_packet_free(&packet);
  return lead;
}

std::int64_t VideoDecoder::DecodingKeyframeBefore(std::int64_t index) const {
  const std::int64_t key = KeyframeSlotBefore(index);
  if (key <= 0 || index >= key + info_.keyframe_lead) return key;
  // index may be a leading picture of that keyframe: decoded from the one before.
  return KeyframeSlotBefore(key - 1);
}

}  // namespace cli
