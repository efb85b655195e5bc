// Exact frames of a video file or image sequence: frame slot i is found by seeking to the
// nearest keyframe before it and decoding forward to the frame on screen during that slot,
// never by taking the keyframe itself and never by decoding the whole file. On the way, pictures
// that come before the slot and that no other picture refers to are skipped undecoded.
//
// Slots come from the stream's frame rate: slot i covers [i, i + 1) / rate seconds after the
// stream's first timestamp (which need not be 0, as in MPEG-TS). A frame belongs to the slot
// nearest to its timestamp, and each slot shows the frame on screen at that moment, as a player
// would: a slot with no frame of its own (a pause in the timestamps) repeats the frame before
// it. A variable-rate stream is laid on the grid of its average rate, so sparse frames repeat
// and frames closer together than a slot are passed over.
#pragma once

#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "cli/base/status.h"
#include "cli/media_in/colour_stage.h"
#include "cli/media_in/damage_ledger.h"
#include "cli/media_in/decode_log.h"
#include "cli/media_in/ffmpeg.h"
#include "cli/media_in/keyframe_scan.h"
#include "cli/media_in/media_timing.h"
#include "cli/media_in/orientation.h"

namespace cli {

struct StreamInfo {
  int width = 0;  // decoded picture size
  int height = 0;
  AVRational sample_aspect{1, 1};    // shape of a pixel, width / height
  Rotation rotation = Rotation::k0;  // turn that shows the picture upright
  FrameRate rate;                    // slots per second
  bool variable_rate = false;        // frames do not come at a steady rate
  std::int64_t frame_count = 0;      // slots in the clip, up to its last complete picture
  std::int64_t header_frame_count =
      0;                       // slots the container's header promises (0: it does not say)
  std::int64_t start_pts = 0;  // first timestamp, in time_base
  AVRational time_base{1, 1};
  std::string codec;
  // How the stream says its colours are coded (H.273 code points, as FFmpeg numbers them).
  AVColorTransferCharacteristic transfer = AVCOL_TRC_UNSPECIFIED;
  AVColorPrimaries primaries = AVCOL_PRI_UNSPECIFIED;
  // Slots a keyframe's picture may come after the slot the container's index gives it: the
  // leading pictures of an open group, in an index of decoding times (keyframe_lead.cpp).
  std::int64_t keyframe_lead = 0;
};

struct DecodeStats {
  std::int64_t frames_decoded = 0;  // frames that came out of the decoder (not those it skipped)
  std::int64_t seeks = 0;
  std::int64_t packets_read = 0;  // packets of the video stream
  std::int64_t packets_sent = 0;  // of those, the packets handed to the decoder
};

// What opening a file found out about its video stream, so that more decoders of the same file
// open without reading its streams and measuring its length again.
struct KnownStream {
  struct ParametersFreer {
    void operator()(AVCodecParameters* p) const { avcodec_parameters_free(&p); }
  };
  int index = -1;
  const AVCodec* codec = nullptr;
  std::unique_ptr<AVCodecParameters, ParametersFreer> parameters;
  StreamInfo info;
  // The keyframes found by reading the file's packets; null: the container's index is used.
  std::shared_ptr<const KeyframeTable> keyframes;
};

struct DecoderOptions {
  double sequence_rate = 0.0;  // frame rate of an image sequence; 0 keeps FFmpeg's default
  int threads = 0;             // decoding threads; 0 lets FFmpeg choose
  // From an earlier open of the same file; null: the file is read afresh.
  std::shared_ptr<const KnownStream> known;
  // The decoder runs on one thread until the first frame is asked of it, and only then starts
  // its threads: a decoder kept in reserve costs little while it is not used.
  bool threads_when_used = false;
  // For a look over the whole clip rather than exact frames (finding shots): the decoder leaves
  // out the loop filter and every B-picture, whose slots then repeat the frame before them. Its
  // frames are not judged for damage.
  bool coarse = false;
  // What the frames' converters do with HDR and interlaced video.
  ColourSettings colour;
  // Which frames of the file are damaged, shared by its decoders; null: the decoder keeps its
  // own.
  std::shared_ptr<DamageLedger> damage;
};

// How much of the decoding a request may leave out, from what the caller says comes after it.
enum class DecodePolicy {
  // Every picture from the keyframe on is decoded.
  kFull,
  // A picture that no other picture refers to is skipped undecoded when it comes before the
  // slot, or between the slot and the request's next_slot (of the pictures the decoder must take
  // in beyond the slot before it hands the slot out: the reorder delay, more with frame threads).
  kSkipUnreferenced,
  // As kSkipUnreferenced, and no later slot will be asked for before the decoder seeks
  // elsewhere: once the slot's own picture is in, the decoder takes in nothing more and gives
  // out what it holds, rather than decoding the pictures it would otherwise need before it hands
  // the slot out. It does so only where the container's index covers the slot: a slot of a
  // later group then needs a seek anyway, while without the index the decoder might have gone
  // on to it. A later slot of the same group is still exact, after a seek.
  kStopShort,
};

// One frame asked of a decoder: its slot, and what the caller will ask for after it.
struct FrameRequest {
  static constexpr std::int64_t kNoNextSlot = -1;

  std::int64_t slot = 0;
  // The slot the next request asks for, under kSkipUnreferenced; not known (kNoNextSlot), or
  // not after slot, leaves only the pictures before the slot to skip.
  std::int64_t next_slot = kNoNextSlot;
  DecodePolicy policy = DecodePolicy::kSkipUnreferenced;

  // The next request asks for next_slot.
  static FrameRequest FollowedBy(std::int64_t slot, std::int64_t next_slot) {
    return FrameRequest{slot, next_slot};
  }
  // The decoder seeks elsewhere before it is asked for anything later.
  static FrameRequest Last(std::int64_t slot) {
    return FrameRequest{slot, kNoNextSlot, DecodePolicy::kStopShort};
  }
};

class VideoDecoder {
 public:
  static Status Open(const std::string& path, const DecoderOptions& options,
                     std::unique_ptr<VideoDecoder>* decoder);
  ~VideoDecoder();
  VideoDecoder(const VideoDecoder&) = delete;
  VideoDecoder& operator=(const VideoDecoder&) = delete;

  const StreamInfo& info() const { return info_; }
  // What this open found out, for opening the same file again.
  Status Known(std::shared_ptr<const KnownStream>* known) const;
  const DecodeStats& stats() const { return stats_; }

  // The frame on screen during the request's slot, 0 <= slot < frame_count, decoded as its
  // policy allows. Fails when the frame, or a frame it was decoded from, was damaged.
  Status FrameAt(const FrameRequest& request, FramePtr* frame);
  // The same, with nothing known of the next request.
  Status FrameAt(std::int64_t slot, FramePtr* frame) { return FrameAt(FrameRequest{slot}, frame); }

  // For a slot whose frame does not decode cleanly: the latest frame at or before it that does,
  // and its slot, or the first after it when none before does. Looks at the keyframe groups
  // before the slot, nearest first, then at those after it.
  Status NearestCleanFrame(std::int64_t index, FramePtr* frame, std::int64_t* slot);

  // Which frames of the file were found damaged, for more decoders of it.
  const std::shared_ptr<DamageLedger>& damage() const { return ledger_; }

  // The slot a timestamp belongs to.
  std::int64_t SlotOf(std::int64_t pts) const;

  // The slot of the keyframe a seek for slot index lands on, from the container's index; -1
  // when the container has no index to tell. Frames with the same keyframe are decoded from it,
  // but for an open group's leading pictures (DecodingKeyframeBefore).
  std::int64_t KeyframeSlotBefore(std::int64_t index) const;
  // The keyframe a decoder going forward decodes slot index from: KeyframeSlotBefore, or the
  // one before that when index may be a picture shown before that keyframe and decoded after
  // it, from the group before (an open group's leading pictures).
  std::int64_t DecodingKeyframeBefore(std::int64_t index) const;
  // The slots of every keyframe in the container's index, in order; empty when it has none.
  std::vector<std::int64_t> KeyframeSlots() const;

 private:
  static constexpr std::int64_t kUnknownPosition = std::numeric_limits<std::int64_t>::min();
  static constexpr std::int64_t kBeforeFirstSlot = -1;  // at the start of the stream

  // Where decoding stands since the last seek, or since the file was opened; ResetSeekState
  // alone starts it afresh (a request that goes on without a seek only clears slot_packet_pts,
  // which belongs to the slot asked for).
  struct SeekState {
    FramePtr held;                             // decoded, not yet passed (belongs to a later slot)
    FramePtr previous;                         // the latest frame passed
    std::int64_t position = kUnknownPosition;  // slot of the latest frame out of the decoder
    bool input_ended = false;    // the demuxer is done and the decoder is being drained
    bool keyframe_sent = false;  // a keyframe's packet went to the decoder
    bool keyframe_out = false;   // a keyframe came out of the decoder
    std::string damage;          // the first decode error since the last clean keyframe, if any
    // Signs of damage since the first keyframe's packet, whether or not it decoded: what the
    // codec had logged before it went in, and whether the codec refused a packet since.
    bool key_reached = false;
    std::int64_t errors_at_key = 0;
    bool refused = false;
    std::int64_t skipped_up_to = kUnknownPosition;  // latest slot whose picture may be skipped
    // Stopping short: the timestamp of the slot's own packet once it is sent (AV_NOPTS_VALUE
    // before), and whether packets after it were passed over, so that going on needs a seek.
    std::int64_t slot_packet_pts = AV_NOPTS_VALUE;
    bool stopped_short = false;
  };

  // The request being served: as asked, its next slot kept only when it is later, and its
  // policy lowered when a shortcut did not hold; where its seeks go, further back each time
  // nothing at or before the slot came out.
  struct ActiveRequest {
    FrameRequest request;
    std::int64_t seek_pts = 0;
    int backoffs = 0;
  };

  // The widest gap between keyframes decoded one after the other, over all seeks: how far a
  // decoder without the container's index goes on rather than seeking.
  struct KeyframeSpacing {
    std::int64_t last_slot = -1;  // slot of the latest keyframe
    std::int64_t widest = 0;
    void Note(std::int64_t slot);
  };

  // While stopping short: what to do with a packet read after the slot's own.
  enum class Beyond { kPass, kStop, kRefuse };

  VideoDecoder() = default;
  Status OpenCodec(int threads, CodecContextPtr* codec);
  Status StartThreads();
  Status ReadInfo(const std::string& path);
  Status ReadRate(const std::string& path);
  Status ReadFrameCount(const std::string& path);
  bool RewindToStart();
  Status FindKeyframes();
  void UseKeyframes(std::shared_ptr<const KeyframeTable> table);
  bool HasEditList() const;
  std::int64_t MeasureKeyframeLead();  // for StreamInfo::keyframe_lead, while opening
  bool CanDecodeForwardTo(std::int64_t index) const;
  bool IndexReaches(std::int64_t index) const;  // the container's index covers the slot
  // The keyframe index seeks go by: the keyframe table when it is sought by bytes, else the
  // demuxer's (with the table's entries in it, when there is one).
  bool SeeksByBytes() const;
  int IndexEntries() const;
  std::int64_t IndexTime(int entry) const;
  bool IndexKeyframe(int entry) const;
  int IndexEntryBefore(std::int64_t timestamp) const;  // the latest at or before; -1: none
  std::int64_t IndexShift() const;
  std::int64_t PtsOfSlot(std::int64_t index) const;
  std::int64_t SlotOfFrame(const AVFrame& frame) const;
  std::string FrameText(std::int64_t index) const;

  void ResetSeekState(std::int64_t position);
  Status SeekBefore(std::int64_t pts);
  // FrameAt's steps.
  Status BeginRequest(const FrameRequest& request);
  bool Place(FramePtr frame);
  bool MayHaveSkipped(const AVFrame& shown) const;
  Status DecodeAgain(DecodePolicy policy);
  Status SeekFurtherBack(bool* sought);
  Status Deliver(const AVFrame& shown, FramePtr* frame);

  // Damage, decided the same way on every run (group_audit.cpp). Whether the decoding since the
  // last seek showed any sign of damage; whether the frame in slot is damaged, and why.
  bool DamageSigned() const;
  Status Judge(std::int64_t slot, bool* damaged, std::string* reason);
  // Decodes the keyframe group that covers slot again on one thread, into the ledger.
  Status AuditGroupOf(std::int64_t slot);
  // The ledger's clean frame of the group that covers target, at or before it or at or after it
  // (-1: none), the group looked at first when the ledger lacks it.
  Status CleanFrameIn(std::int64_t target, bool at_or_before, std::int64_t* clean);
  struct AuditPass;
  Status DecodeGroups(std::int64_t slot, bool references_only, AuditPass* pass);
  Status DecodeGroupsFrom(std::int64_t slot, std::int64_t seek_pts, bool references_only,
                          AuditPass* pass);
  Status ReadAuditPacket(AuditPass* pass, bool* end);
  void ReceiveAudited(AuditPass* pass);
  void FileGroups(const AuditPass& all, const AuditPass& references);

  // The next frame in presentation order; *end is set when the stream has no more, or when the
  // decoder was stopped short and the slot must be decoded again without stopping short.
  Status NextFrame(FramePtr* frame, bool* end);
  // NextFrame's steps.
  void NoteFrameOut(const AVFrame& frame);
  Status TakeInPacket(bool* refused);
  Status SendPacket(const AVPacket& packet);
  bool Unreferenced(const AVPacket& packet) const;  // may be skipped if nothing refers to it
  void NoteSent(const AVPacket& packet);
  void NoteIncomplete(const AVPacket& packet);
  void PassOver(const AVPacket& packet, bool* refused);
  Beyond BeyondSlot(const AVPacket& packet) const;
  void EndInput();
  void NoteDecodeError(const std::string& what);

  FormatInputPtr format_;
  DecodeErrorCounter errors_;  // outlives codec_, whose frame threads count into it
  const AVCodec* decoder_kind_ = nullptr;
  const AVCodecParameters* parameters_ = nullptr;  // the stream's, or those of known_
  std::shared_ptr<const KnownStream> known_;
  std::shared_ptr<const KeyframeTable> keyframes_;  // null: the container's index alone
  CodecContextPtr codec_;
  int threads_to_start_ = -1;  // threads the decoder takes at its first frame; -1: it has them
  bool coarse_ = false;        // DecoderOptions::coarse
  PacketPtr packet_;
  AVStream* stream_ = nullptr;
  StreamInfo info_;
  DecodeStats stats_;
  std::string path_;
  double sequence_rate_ = 0.0;  // DecoderOptions::sequence_rate
  std::shared_ptr<DamageLedger> ledger_;
  std::unique_ptr<VideoDecoder> auditor_;  // one thread, for AuditGroupOf; opened on first use

  SeekState seek_;
  ActiveRequest active_;
  KeyframeSpacing spacing_;
};

}  // namespace cli
