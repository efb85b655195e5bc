// Deciding which frames are damaged the same way on every run. A decoder with frame threads
// conceals a damaged picture differently on each run and often loses its error flags on the
// way; its log still tells that something was wrong. On that sign, the keyframe group is
// decoded again on one thread, where each error belongs to the packet being decoded, and the
// verdict on every frame of the group goes into the file's ledger, which all its decoders
// follow from then on.
//
// A frame is damaged when its own picture had errors, or when it is decoded after a damaged
// reference picture of its group (it may be predicted from it). A damaged picture that nothing
// refers to damages only itself: the decoders may skip such pictures, and never see them.
#include <algorithm>
#include <limits>
#include <map>
#include <set>
#include <vector>

#include "cli/base/out_of_memory.h"
#include "cli/media_in/video_decoder.h"

namespace cli {
namespace {

struct PacketUnref {
  AVPacket* packet;
  ~PacketUnref() { av_packet_unref(packet); }
};

constexpr std::size_t kNoPacket = std::numeric_limits<std::size_t>::max();
const char kPictureDamage[] = "the decoder reported damage in the picture";
const char kUnchecked[] = "its checksum was not checked, as every other picture's was";
// How far before the slot a pass starts when the first guess fell short, in slots; doubled on
// every further try.
constexpr std::int64_t kAuditReach = 32;
// The furthest back a pass starts: this many slots before the stream's start, as far as
// FrameAt's own seeks go back (a demuxer that seeks by decoding timestamps may otherwise skip
// frame 0).
constexpr std::int64_t kBeforeStart = 16;

}  // namespace

// What one decoding pass over one or more keyframe groups saw, packet by packet in decoding
// order.
struct VideoDecoder::AuditPass {
  struct Group {
    std::int64_t key_slot = 0;
    std::int64_t key_pts = 0;
    std::int64_t end_slot = 0;
    bool complete = false;  // its end is known
  };
  static constexpr int kNoGroup = -1;
  std::int64_t target = 0;            // the slot whose group is wanted
  std::vector<std::int64_t> packets;  // each packet's timestamp
  // The group whose pictures each packet's is shown among (a leading picture of an open group,
  // decoded after the next keyframe, among those before it), or kNoGroup.
  std::vector<int> group_of;
  std::vector<bool> key_packets;  // whether each packet is a keyframe's
  std::map<std::size_t, std::string> packet_errors;
  // The packets whose picture's checksum was not checked while they were decoded, and whether
  // any was: a stream with checksums has one for every picture.
  std::set<std::size_t> unchecked;
  bool checksums_seen = false;
  std::map<std::int64_t, bool> frames;  // timestamp of every frame out: whether it is flawed
  std::vector<Group> groups;
  // The keyframe after the target's group, once read: only the leading pictures that come
  // after it, shown before it, are decoded still.
  std::int64_t closing_key_pts = AV_NOPTS_VALUE;
  std::int64_t first_judged = std::numeric_limits<std::int64_t>::max();  // the group judged
  bool done = false;

  int GroupShowing(std::int64_t pts) const {
    for (int g = static_cast<int>(groups.size()) - 1; g >= 0; --g) {
      if (groups[static_cast<std::size_t>(g)].key_pts <= pts) return g;
    }
    return kNoGroup;
  }
};

bool VideoDecoder::DamageSigned() const {
  return !seek_.damage.empty() || seek_.refused ||
         (seek_.key_reached && errors_.count() > seek_.errors_at_key);
}

Status VideoDecoder::Judge(std::int64_t slot, bool* damaged, std::string* reason) {
  *damaged = false;
  if (!ledger_->Covers(slot)) {
    if (!DamageSigned()) return Status::Ok();
    const Status audited = AuditGroupOf(slot);
    if (!audited.ok()) return audited;
  }
  switch (ledger_->Verdict(slot, reason)) {
    case FrameVerdict::kClean: return Status::Ok();
    case FrameVerdict::kDamaged: *damaged = true; return Status::Ok();
    case FrameVerdict::kUnknown: break;
  }
  // A slot of the group with no packet of its own is a pause: it shows the frame before it.
  if (ledger_->Covers(slot)) return Status::Ok();
  // No group could be looked at (the seek landed past it): what this decoding saw decides.
  *damaged = DamageSigned();
  *reason = seek_.damage.empty() ? "the decoder reported an error in the data" : seek_.damage;
  return Status::Ok();
}

Status VideoDecoder::AuditGroupOf(std::int64_t slot) {
  if (auditor_ == nullptr) {
    DecoderOptions options;
    options.sequence_rate = sequence_rate_;
    options.threads = 1;
    options.damage = ledger_;
    Status status = Known(&options.known);
    if (status.ok()) status = Open(path_, options, &auditor_);
    if (!status.ok()) return status;
  }
  // First which pictures are references (the only ones a one-thread decoder takes in when told
  // to skip the others), then every picture.
  AuditPass references, all;
  const std::int64_t before = auditor_->stats_.frames_decoded;
  Status status = auditor_->DecodeGroups(slot, true, &references);
  if (status.ok()) status = auditor_->DecodeGroups(slot, false, &all);
  // The pictures decoded again count as this decoder's work.
  stats_.frames_decoded += auditor_->stats_.frames_decoded - before;
  if (!status.ok()) return status;
  auditor_->FileGroups(all, references);
  return Status::Ok();
}

Status VideoDecoder::DecodeGroups(std::int64_t slot, bool references_only, AuditPass* pass) {
  // From the keyframe group before the slot's: a keyframe that is not an IDR picture leaves
  // later pictures naming ones before it, and a decoder that starts there says so as it would
  // of damage. The group before is decoded for them, and not judged.
  // Where the index says the keyframes are is only a first guess where no keyframe table was
  // read beforehand (a transport stream or Matroska file read from a URL): such a file is
  // sought by time, and its demuxer files every picture it passes while seeking as a keyframe.
  // When the pass did not take in the slot's group and one before it, it is made again from
  // further back, to the stream's start at the furthest.
  const std::int64_t key = KeyframeSlotBefore(slot);
  const std::int64_t lowest = info_.start_pts - (PtsOfSlot(kBeforeStart) - info_.start_pts);
  std::int64_t seek_pts = PtsOfSlot(key > 0 ? key - 1 : slot);
  std::int64_t back = kAuditReach;
  for (;;) {
    *pass = AuditPass{};
    const Status status = DecodeGroupsFrom(slot, seek_pts, references_only, pass);
    if (!status.ok()) return status;
    const int group = pass->GroupShowing(PtsOfSlot(slot));
    if (group != AuditPass::kNoGroup)
      pass->first_judged = pass->groups[static_cast<std::size_t>(group)].key_slot;
    const bool enough = group > 0 || (group == 0 && pass->groups[0].key_slot == 0);
    if (enough || seek_pts <= lowest) return Status::Ok();
    while (PtsOfSlot(slot - back) >= seek_pts) back *= 2;
    seek_pts = std::max(lowest, PtsOfSlot(slot - back));
  }
}

Status VideoDecoder::DecodeGroupsFrom(std::int64_t slot, std::int64_t seek_pts,
                                      bool references_only, AuditPass* pass) {
  pass->target = slot;
  Status status = SeekBefore(seek_pts);
  if (!status.ok()) return status;
  codec_->skip_frame = references_only ? AVDISCARD_NONREF : AVDISCARD_DEFAULT;
  while (!pass->done) {
    status = ReadAuditPacket(pass, &pass->done);
    if (!status.ok()) return status;
  }
  const std::int64_t before = errors_.count();
  avcodec_send_packet(codec_.get(), nullptr);
  ReceiveAudited(pass);
  if (errors_.count() > before && !pass->packets.empty())
    pass->packet_errors.emplace(pass->packets.size() - 1, "the decoder reported an error");
  if (!pass->groups.empty() && !pass->groups.back().complete) {
    pass->groups.back().end_slot = info_.frame_count;
    pass->groups.back().complete = true;
  }
  // The next use starts with a seek.
  ResetSeekState(kUnknownPosition);
  return Status::Ok();
}

Status VideoDecoder::ReadAuditPacket(AuditPass* pass, bool* end) {
  const int r = av_read_frame(format_.get(), packet_.get());
  if (r == AVERROR(ENOMEM)) return OutOfMemory("reading " + path_);
  if (r < 0) {
    if (r != AVERROR_EOF && !pass->packets.empty())
      pass->packet_errors.emplace(pass->packets.size() - 1, "reading failed: " + AvErrorText(r));
    *end = true;
    return Status::Ok();
  }
  const PacketUnref unref{packet_.get()};
  const AVPacket& packet = *packet_;
  if (packet.stream_index != stream_->index) return Status::Ok();
  const std::int64_t pts = packet.pts != AV_NOPTS_VALUE ? packet.pts : packet.dts;
  const bool key = (packet.flags & AV_PKT_FLAG_KEY) != 0 && pts != AV_NOPTS_VALUE;
  int group = AuditPass::kNoGroup;
  if (pass->closing_key_pts != AV_NOPTS_VALUE) {
    // Past the target's group: only its leading pictures are wanted still.
    if (key || pts == AV_NOPTS_VALUE || pts > pass->closing_key_pts) {
      *end = true;
      return Status::Ok();
    }
    group = pass->GroupShowing(pts);
  } else if (key) {
    const std::int64_t key_slot = SlotOf(pts);
    if (!pass->groups.empty()) {
      pass->groups.back().end_slot = key_slot;
      pass->groups.back().complete = true;
    }
    if (!pass->groups.empty() && pass->target < key_slot) {
      // The keyframe is decoded, for the leading pictures after it, but belongs to no group.
      pass->closing_key_pts = pts;
    } else {
      pass->groups.push_back(AuditPass::Group{key_slot, pts, 0, false});
      group = static_cast<int>(pass->groups.size()) - 1;
    }
  } else if (pass->groups.empty()) {
    return Status::Ok();  // before the first keyframe
  } else {
    group =
        pts != AV_NOPTS_VALUE ? pass->GroupShowing(pts) : static_cast<int>(pass->groups.size()) - 1;
  }
  const std::size_t index = pass->packets.size();
  pass->packets.push_back(pts);
  pass->group_of.push_back(group);
  pass->key_packets.push_back(key);
  if ((packet.flags & AV_PKT_FLAG_CORRUPT) != 0) {
    pass->packet_errors.emplace(index, "the file's data is incomplete");
    return Status::Ok();
  }
  // On one thread the packet is decoded while it is sent: what the log says meanwhile is its.
  const std::int64_t before = errors_.count(), checked = errors_.checksums();
  const int sent = avcodec_send_packet(codec_.get(), &packet);
  if (sent == AVERROR(ENOMEM))
    return OutOfMemory("decoding a picture of " + path_ + " again on one thread");
  if (sent < 0 && sent != AVERROR(EAGAIN))
    pass->packet_errors.emplace(index, "decoding failed: " + AvErrorText(sent));
  ReceiveAudited(pass);
  if (errors_.count() > before) pass->packet_errors.emplace(index, kPictureDamage);
  if (errors_.checksums() > checked) {
    pass->checksums_seen = true;
  } else {
    pass->unchecked.insert(index);
  }
  return Status::Ok();
}

void VideoDecoder::ReceiveAudited(AuditPass* pass) {
  AVFrame* frame = av_frame_alloc();
  if (frame == nullptr) return;
  while (avcodec_receive_frame(codec_.get(), frame) == 0) {
    ++stats_.frames_decoded;
    const std::int64_t pts =
        frame->pts != AV_NOPTS_VALUE ? frame->pts : frame->best_effort_timestamp;
    const bool flawed =
        frame->decode_error_flags != 0 || (frame->flags & AV_FRAME_FLAG_CORRUPT) != 0;
    pass->frames[pts] = pass->frames[pts] || flawed;
    av_frame_unref(frame);
  }
  av_frame_free(&frame);
}

void VideoDecoder::FileGroups(const AuditPass& all, const AuditPass& references) {
  for (std::size_t g = 0; g < all.groups.size(); ++g) {
    const AuditPass::Group& group = all.groups[g];
    if (group.key_slot < all.first_judged) continue;
    const auto in_group = [&all, g](std::size_t p) {
      return all.group_of[p] == static_cast<int>(g);
    };
    const auto own_error = [&all](std::size_t p) -> std::string {
      const auto error = all.packet_errors.find(p);
      if (error != all.packet_errors.end()) return error->second;
      const auto frame = all.frames.find(all.packets[p]);
      if (frame == all.frames.end()) return "";
      if (frame->second) return kPictureDamage;
      // A picture handed out unchecked in a stream with checksums: FFmpeg decoded damaged data
      // without a word and left the check out (a keyframe hit so, and pictures decoded from it).
      return all.checksums_seen && all.unchecked.count(p) != 0 ? kUnchecked : "";
    };
    // The first damaged reference picture (one that did not decode at all counts as one): of
    // the group, or the next keyframe, which the group's leading pictures decoded after it may
    // refer to.
    std::size_t bad_reference = kNoPacket;
    bool begun = false;
    for (std::size_t p = 0; p < all.packets.size(); ++p) {
      begun = begun || in_group(p);
      if (!in_group(p) && !(begun && all.key_packets[p])) continue;
      const bool reference =
          references.frames.count(all.packets[p]) != 0 || all.frames.count(all.packets[p]) == 0;
      if (reference && !own_error(p).empty()) {
        bad_reference = p;
        break;
      }
    }
    GroupDamage damage;
    damage.key_slot = group.key_slot;
    damage.end_slot = group.end_slot;
    for (std::size_t p = 0; p < all.packets.size(); ++p) {
      if (!in_group(p)) continue;
      std::string reason = own_error(p);
      if (reason.empty() && all.frames.count(all.packets[p]) == 0)
        reason = "its data gave no picture";
      if (reason.empty() && bad_reference != kNoPacket && p > bad_reference) {
        reason = "it is decoded from frame " + std::to_string(SlotOf(all.packets[bad_reference])) +
                 ", which is damaged";
      }
      std::string& verdict = damage.frames[SlotOf(all.packets[p])];
      if (verdict.empty()) verdict = reason;
    }
    ledger_->Add(std::move(damage));
  }
}

}  // namespace cli
