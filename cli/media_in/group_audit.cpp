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
#include <limits>
#include <map>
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

}  // namespace

// What one decoding pass over one or more keyframe groups saw, packet by packet in decoding
// order.
struct VideoDecoder::AuditPass {
  struct Group {
    std::int64_t key_slot = 0;
    std::int64_t end_slot = 0;
    std::size_t first_packet = 0;
    std::size_t end_packet = 0;
  };
  std::int64_t target = 0;            // the slot whose group is wanted
  std::vector<std::int64_t> packets;  // each packet's timestamp
  std::map<std::size_t, std::string> packet_errors;
  std::map<std::int64_t, bool> frames;  // timestamp of every frame out: whether it is flawed
  std::vector<Group> groups;
  bool done = false;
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
  pass->target = slot;
  Status status = SeekBefore(PtsOfSlot(slot));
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
  if (!pass->groups.empty() && pass->groups.back().end_packet == 0) {
    pass->groups.back().end_slot = info_.frame_count;
    pass->groups.back().end_packet = pass->packets.size();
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
  if ((packet.flags & AV_PKT_FLAG_KEY) != 0 && pts != AV_NOPTS_VALUE) {
    const std::int64_t key_slot = SlotOf(pts);
    if (!pass->groups.empty()) {
      AuditPass::Group& last = pass->groups.back();
      last.end_slot = key_slot;
      last.end_packet = pass->packets.size();
      // Once the target's group is over, the groups after it are of no concern.
      if (pass->target < key_slot) {
        *end = true;
        return Status::Ok();
      }
    }
    pass->groups.push_back(AuditPass::Group{key_slot, 0, pass->packets.size(), 0});
  } else if (pass->groups.empty()) {
    return Status::Ok();  // before the first keyframe
  }
  const std::size_t index = pass->packets.size();
  pass->packets.push_back(pts);
  if ((packet.flags & AV_PKT_FLAG_CORRUPT) != 0) {
    pass->packet_errors.emplace(index, "the file's data is incomplete");
    return Status::Ok();
  }
  // On one thread the packet is decoded while it is sent: what the log says meanwhile is its.
  const std::int64_t before = errors_.count();
  const int sent = avcodec_send_packet(codec_.get(), &packet);
  if (sent == AVERROR(ENOMEM))
    return OutOfMemory("decoding a picture of " + path_ + " again on one thread");
  if (sent < 0 && sent != AVERROR(EAGAIN))
    pass->packet_errors.emplace(index, "decoding failed: " + AvErrorText(sent));
  ReceiveAudited(pass);
  if (errors_.count() > before) pass->packet_errors.emplace(index, kPictureDamage);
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
  for (const AuditPass::Group& group : all.groups) {
    const auto own_error = [&all](std::size_t p) -> std::string {
      const auto error = all.packet_errors.find(p);
      if (error != all.packet_errors.end()) return error->second;
      const auto frame = all.frames.find(all.packets[p]);
      return frame != all.frames.end() && frame->second ? kPictureDamage : "";
    };
    // The first damaged reference picture (one that did not decode at all counts as one).
    std::size_t bad_reference = kNoPacket;
    for (std::size_t p = group.first_packet; p < group.end_packet; ++p) {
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
    for (std::size_t p = group.first_packet; p < group.end_packet; ++p) {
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
