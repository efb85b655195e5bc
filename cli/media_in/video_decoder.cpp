#include "cli/media_in/video_decoder.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

#include "cli/base/out_of_memory.h"
#include "cli/media_in/ffmpeg_compat.h"
#include "cli/media_in/mp4_index.h"
#include "cli/media_in/sequence_gaps.h"
#include "cli/media_in/stream_extent.h"

namespace cli {
namespace {

constexpr int kMaxBackoffs = 16;
constexpr std::int64_t kStartMargin = 16;       // frames
constexpr double kSteadyRateTolerance = 0.002;  // average within 0.2 % of the nominal rate
constexpr int kVariableRateMaxTerm = 100000;

bool Positive(AVRational q) { return q.num > 0 && q.den > 0; }

// Containers whose header describes each stream in full: a second open of the same file needs
// no look at its packets.
bool HeaderDescribesStreams(const AVFormatContext& format) {
  if ((format.ctx_flags & AVFMTCTX_NOHEADER) != 0) return false;
  const std::string name = format.iformat->name;
  return name == "mov,mp4,m4a,3gp,3g2,mj2" || name == "matroska,webm";
}

// Lets a packet read go again on every way out.
struct PacketUnref {
  AVPacket* packet;
  ~PacketUnref() { av_packet_unref(packet); }
};

struct DictionaryFreer {
  void operator()(AVDictionary* d) const { av_dict_free(&d); }
};

std::string SecondsText(double seconds) {
  char text[32];
  std::snprintf(text, sizeof text, "%.3f s", seconds);
  return text;
}

std::string PictureText(const AVFrame& frame) {
  return std::to_string(frame.width) + "x" + std::to_string(frame.height) + " picture";
}
std::string PictureText(const AVCodecContext& codec) {
  return std::to_string(codec.width) + "x" + std::to_string(codec.height) + " picture";
}
std::size_t PictureBytes(const AVFrame& frame) {
  const int size = av_image_get_buffer_size(static_cast<AVPixelFormat>(frame.format), frame.width,
                                            frame.height, 1);
  return size > 0 ? static_cast<std::size_t>(size) : 0;
}

// A failure to open or read the input: worth a retry when the system or the network failed (an
// I/O error, a timeout, a refused connection, a server's 5xx), else the input's own fault.
Status OpenFailure(const std::string& text, int code) {
  const int retryable[] = {AVERROR(EIO),        AVERROR(ETIMEDOUT),    AVERROR(ECONNREFUSED),
                           AVERROR(ECONNRESET), AVERROR(EHOSTUNREACH), AVERROR(ENETUNREACH),
                           AVERROR(EAGAIN),     AVERROR(ENOMEM),       AVERROR(EMFILE),
                           AVERROR(ENFILE),     AVERROR(EINTR),        AVERROR_HTTP_SERVER_ERROR};
  const std::string message = text + ": " + AvErrorText(code);
  for (int r : retryable) {
    if (code == r) return Status::Retryable(message);
  }
  return Status::InputError(message);
}

}  // namespace

std::string AvErrorText(int code) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(code, text, sizeof text);
  return text;
}

Status VideoDecoder::Open(const std::string& path, const DecoderOptions& options,
                          std::unique_ptr<VideoDecoder>* decoder) {
  std::unique_ptr<VideoDecoder> d(new VideoDecoder());
  d->path_ = path;
  d->sequence_rate_ = options.sequence_rate;
  d->ledger_ = options.damage != nullptr ? options.damage : std::make_shared<DamageLedger>();
  AVDictionary* dict = nullptr;
  if (options.sequence_rate > 0.0) {
    av_dict_set(&dict, "framerate", std::to_string(options.sequence_rate).c_str(), 0);
  }
  std::unique_ptr<AVDictionary, DictionaryFreer> dict_guard(dict);
  AVFormatContext* raw = nullptr;
  int r = avformat_open_input(&raw, path.c_str(), nullptr, &dict);
  // The call freed the dictionary it was given and left the options it did not use in a new one.
  dict_guard.release();
  dict_guard.reset(dict);
  if (r == AVERROR_INVALIDDATA) {
    const std::string missing_index = MissingMp4IndexText(path);
    if (!missing_index.empty()) return Status::InputError(missing_index);
  }
  if (r < 0) return OpenFailure("cannot open " + path, r);
  d->format_.reset(raw);

  const KnownStream* known = options.known.get();
  int index = -1;
  const AVCodec* codec = nullptr;
  const bool probed_before =
      known != nullptr && HeaderDescribesStreams(*raw) &&
      known->index < static_cast<int>(raw->nb_streams) &&
      raw->streams[known->index]->codecpar->codec_id == known->parameters->codec_id;
  if (probed_before) {
    // The header has said all the packets would: what the first open read from them stands.
    index = known->index;
    codec = known->codec;
  } else {
    r = avformat_find_stream_info(raw, nullptr);
    if (r < 0) return OpenFailure("cannot read the streams of " + path, r);
    index = av_find_best_stream(raw, AVMEDIA_TYPE_VIDEO, -1, -1, &codec, 0);
    if (index == AVERROR_STREAM_NOT_FOUND ||
        (index >= 0 && (raw->streams[index]->disposition & AV_DISPOSITION_ATTACHED_PIC) != 0)) {
      return Status::InputError(path + " has no video stream");
    }
    if (index < 0 || codec == nullptr) {
      return Status::InputError("no decoder for the video stream of " + path);
    }
  }
  d->stream_ = raw->streams[index];
  for (unsigned i = 0; i < raw->nb_streams; ++i) {
    if (static_cast<int>(i) != index) raw->streams[i]->discard = AVDISCARD_ALL;
  }
  d->decoder_kind_ = codec;
  d->known_ = options.known;
  d->parameters_ = probed_before ? known->parameters.get() : d->stream_->codecpar;

  d->packet_.reset(av_packet_alloc());
  if (d->packet_ == nullptr) return OutOfMemory("a decoder for " + path);
  d->coarse_ = options.coarse;
  const bool later = options.threads_when_used && options.threads != 1;
  Status status = d->OpenCodec(later ? 1 : options.threads, &d->codec_);
  if (!status.ok()) return status;
  d->threads_to_start_ = later ? options.threads : -1;
  bool at_start = true;
  if (known != nullptr) {
    d->info_ = known->info;
    if (known->keyframes != nullptr) d->UseKeyframes(known->keyframes);
  } else {
    // The keyframes first: without an index, measuring the stream's end seeks by them.
    status = d->FindKeyframes();
    if (status.ok()) status = d->ReadInfo(path);
    if (!status.ok()) return status;
    d->info_.keyframe_lead = d->MeasureKeyframeLead();
    // Measuring the stream's length read on: back to the start, so that slot 0 needs no seek.
    at_start = d->RewindToStart();
  }
  d->ResetSeekState(at_start ? kBeforeFirstSlot : kUnknownPosition);
  *decoder = std::move(d);
  return Status::Ok();
}

Status VideoDecoder::OpenCodec(int threads, CodecContextPtr* codec) {
  CodecContextPtr c(avcodec_alloc_context3(decoder_kind_));
  if (c == nullptr) return OutOfMemory("a decoder for " + path_);
  int r = avcodec_parameters_to_context(c.get(), parameters_);
  if (r < 0) return Status::Error("cannot set up the decoder: " + AvErrorText(r));
  c->pkt_timebase = stream_->time_base;
  c->thread_count = threads;
  c->thread_type = FF_THREAD_FRAME | FF_THREAD_SLICE;
  if (coarse_) {
    c->skip_loop_filter = AVDISCARD_ALL;
    c->skip_frame = AVDISCARD_BIDIR;
  }
  // An HEVC stream may carry a checksum of every picture (a decoded picture hash): checked, it
  // tells damage that the decoder otherwise conceals without a word ("Incorrect MD5" in its
  // log). Not when the loop filter is skipped: then no picture matches its checksum.
  if (decoder_kind_->id == AV_CODEC_ID_HEVC && !coarse_) c->err_recognition |= AV_EF_CRCCHECK;
  errors_.Attach(c.get());
  r = avcodec_open2(c.get(), decoder_kind_, nullptr);
  // Frame threads that cannot start (their stacks past an address-space limit, say) fail with
  // EAGAIN: the decoder runs on one thread, as fast as the budget then allows.
  if ((r == AVERROR(EAGAIN) || r == AVERROR(ENOMEM)) && threads > 1) return OpenCodec(1, codec);
  if (r == AVERROR(ENOMEM) || r == AVERROR(EAGAIN)) return OutOfMemory("a decoder for " + path_);
  if (r < 0)
    return Status::Error("cannot open the " + std::string(decoder_kind_->name) + " decoder for " +
                         path_ + ": " + AvErrorText(r));
  *codec = std::move(c);
  return Status::Ok();
}

Status VideoDecoder::StartThreads() {
  if (threads_to_start_ < 0) return Status::Ok();
  // Nothing has been decoded yet: the decoder is replaced by one with its threads.
  CodecContextPtr threaded;
  Status status = OpenCodec(threads_to_start_, &threaded);
  if (!status.ok()) return status;
  codec_ = std::move(threaded);
  threads_to_start_ = -1;
  return Status::Ok();
}

Status VideoDecoder::Known(std::shared_ptr<const KnownStream>* known) const {
  if (known_ != nullptr) {
    *known = known_;
    return Status::Ok();
  }
  auto k = std::make_shared<KnownStream>();
  k->index = stream_->index;
  k->codec = decoder_kind_;
  k->parameters.reset(avcodec_parameters_alloc());
  if (k->parameters == nullptr || avcodec_parameters_copy(k->parameters.get(), parameters_) < 0)
    return OutOfMemory("the stream facts of " + path_);
  k->info = info_;
  k->keyframes = keyframes_;
  *known = std::move(k);
  return Status::Ok();
}

VideoDecoder::~VideoDecoder() = default;

Status VideoDecoder::ReadInfo(const std::string& path) {
  const AVCodecParameters* par = stream_->codecpar;
  info_.width = par->width;
  info_.height = par->height;
  if (info_.width <= 0 || info_.height <= 0) {
    return Status::InputError("the video stream of " + path + " has no picture size");
  }
  info_.codec = avcodec_get_name(par->codec_id);
  info_.transfer = par->color_trc;
  info_.primaries = par->color_primaries;
  info_.time_base = stream_->time_base;
  info_.start_pts = stream_->start_time != AV_NOPTS_VALUE ? stream_->start_time : 0;

  const AVRational aspect = av_guess_sample_aspect_ratio(format_.get(), stream_, nullptr);
  info_.sample_aspect = Positive(aspect) ? aspect : AVRational{1, 1};

  std::size_t side_size = 0;
  const std::uint8_t* matrix = DisplayMatrixOf(*stream_, &side_size);
  if (matrix != nullptr && side_size >= 9 * sizeof(std::int32_t)) {
    // The matrix gives the counter-clockwise angle the picture was turned by when stored.
    const double stored = av_display_rotation_get(reinterpret_cast<const std::int32_t*>(matrix));
    info_.rotation = RotationFromDegrees(-stored);
  }
  Status status = ReadRate(path);
  if (!status.ok()) return status;
  return ReadFrameCount(path);
}

Status VideoDecoder::ReadRate(const std::string& path) {
  const AVRational nominal = stream_->r_frame_rate;
  const AVRational average = stream_->avg_frame_rate;
  AVRational rate{0, 0};
  if (Positive(nominal) && Positive(average)) {
    const double ratio = av_q2d(average) / av_q2d(nominal);
    if (std::fabs(ratio - 1.0) <= kSteadyRateTolerance) {
      rate = nominal;
    } else {
      info_.variable_rate = true;
      rate = av_d2q(av_q2d(average), kVariableRateMaxTerm);
    }
  } else if (Positive(nominal)) {
    rate = nominal;
  } else if (Positive(average)) {
    rate = average;
  }
  if (!Positive(rate)) return Status::InputError(path + " gives its video no frame rate");
  info_.rate = FrameRate{rate.num, rate.den};
  return Status::Ok();
}

Status VideoDecoder::ReadFrameCount(const std::string& path) {
  const AVRational slot{static_cast<int>(info_.rate.den), static_cast<int>(info_.rate.num)};
  // What the header says, for telling the user when the file holds less.
  std::int64_t header_count = 0;
  if (stream_->nb_frames > 0 && !info_.variable_rate && !HasEditList()) {
    header_count = stream_->nb_frames;
  } else if (stream_->duration != AV_NOPTS_VALUE && stream_->duration > 0) {
    header_count = av_rescale_q_rnd(stream_->duration, info_.time_base, slot, AV_ROUND_NEAR_INF);
  } else if (format_->duration != AV_NOPTS_VALUE && format_->duration > 0) {
    const std::int64_t format_start =
        format_->start_time != AV_NOPTS_VALUE ? format_->start_time : 0;
    const std::int64_t stream_start =
        av_rescale_q(info_.start_pts, info_.time_base, AV_TIME_BASE_Q);
    const std::int64_t length = format_start + format_->duration - stream_start;
    header_count = av_rescale_q_rnd(length, AV_TIME_BASE_Q, slot, AV_ROUND_NEAR_INF);
  }
  info_.header_frame_count = std::max<std::int64_t>(header_count, 0);
  // What the file holds: the slot of its last complete, shown picture.
  StreamExtent extent;
  const std::int64_t header_end = header_count > 0 ? PtsOfSlot(header_count) : AV_NOPTS_VALUE;
  Status status = MeasureStreamEnd(format_.get(), stream_, header_end, &extent,
                                   SeeksByBytes() ? keyframes_.get() : nullptr);
  if (!status.ok()) return status.Reworded(path + ": " + status.message());
  std::int64_t count = 0;
  if (extent.found) count = extent.has_timestamps ? SlotOf(extent.last_pts) + 1 : extent.packets;
  if (extent.cut) count = std::min(count, SlotOf(extent.cut_pts));
  if (count <= 0) return Status::InputError(path + " has no video frames");
  if (std::string(format_->iformat->name) == "image2") {
    status = CheckSequenceGaps(path, FirstSequenceNumber(path), count);
    if (!status.ok()) return status;
  }
  info_.frame_count = count;
  return Status::Ok();
}

bool VideoDecoder::RewindToStart() {
  return av_seek_frame(format_.get(), stream_->index, info_.start_pts, AVSEEK_FLAG_BACKWARD) >= 0 ||
         avformat_seek_file(format_.get(), stream_->index, INT64_MIN, info_.start_pts,
                            info_.start_pts, 0) >= 0;
}

Status VideoDecoder::FindKeyframes() {
  KeyframeTable::Seek seek = KeyframeTable::Seek::kBytes;
  if (!WantsKeyframeTable(*format_, *stream_, path_, &seek)) return Status::Ok();
  auto table = std::make_shared<KeyframeTable>();
  const Status status = ScanKeyframes(path_, *stream_, seek, table.get());
  // Without the table the decoder seeks as the container's index lets it, as it always could.
  if (IsOutOfMemory(status)) return status;
  if (status.ok() && !table->entries.empty()) UseKeyframes(std::move(table));
  return Status::Ok();
}

void VideoDecoder::UseKeyframes(std::shared_ptr<const KeyframeTable> table) {
  if (table->seek == KeyframeTable::Seek::kDemuxerIndex) {
    for (const KeyframeTable::Entry& e : table->entries)
      av_add_index_entry(stream_, e.pos, e.timestamp, e.size, e.distance, e.flags);
  }
  keyframes_ = std::move(table);
}

bool VideoDecoder::SeeksByBytes() const {
  return keyframes_ != nullptr && keyframes_->seek == KeyframeTable::Seek::kBytes;
}

int VideoDecoder::IndexEntries() const {
  if (SeeksByBytes()) return static_cast<int>(keyframes_->entries.size());
  return avformat_index_get_entries_count(stream_);
}

std::int64_t VideoDecoder::IndexTime(int entry) const {
  if (SeeksByBytes()) return keyframes_->entries[static_cast<std::size_t>(entry)].timestamp;
  return avformat_index_get_entry(stream_, entry)->timestamp;
}

bool VideoDecoder::IndexKeyframe(int entry) const {
  return SeeksByBytes() ||
         (avformat_index_get_entry(stream_, entry)->flags & AVINDEX_KEYFRAME) != 0;
}

int VideoDecoder::IndexEntryBefore(std::int64_t timestamp) const {
  if (!SeeksByBytes()) return av_index_search_timestamp(stream_, timestamp, AVSEEK_FLAG_BACKWARD);
  const std::vector<KeyframeTable::Entry>& entries = keyframes_->entries;
  const auto after = std::upper_bound(
      entries.begin(), entries.end(), timestamp,
      [](std::int64_t t, const KeyframeTable::Entry& e) { return t < e.timestamp; });
  return static_cast<int>(after - entries.begin()) - 1;
}

bool VideoDecoder::HasEditList() const {
  // FFmpeg applies an MP4 edit list by marking the hidden samples; the header's sample count
  // still includes them.
  const int entries = avformat_index_get_entries_count(stream_);
  for (int i = 0; i < entries && i < 64; ++i) {
    if ((avformat_index_get_entry(stream_, i)->flags & AVINDEX_DISCARD_FRAME) != 0) return true;
  }
  return false;
}

std::int64_t VideoDecoder::PtsOfSlot(std::int64_t index) const {
  return info_.start_pts +
         av_rescale_q(
             index, AVRational{static_cast<int>(info_.rate.den), static_cast<int>(info_.rate.num)},
             info_.time_base);
}

std::int64_t VideoDecoder::SlotOf(std::int64_t pts) const {
  const AVRational slot{static_cast<int>(info_.rate.den), static_cast<int>(info_.rate.num)};
  return av_rescale_q_rnd(pts - info_.start_pts, info_.time_base, slot,
                          static_cast<AVRounding>(AV_ROUND_NEAR_INF | AV_ROUND_PASS_MINMAX));
}

std::int64_t VideoDecoder::SlotOfFrame(const AVFrame& frame) const {
  const std::int64_t pts =
      frame.best_effort_timestamp != AV_NOPTS_VALUE ? frame.best_effort_timestamp : frame.pts;
  if (pts == AV_NOPTS_VALUE) {
    return seek_.position == kUnknownPosition ? 0 : seek_.position + 1;
  }
  return SlotOf(pts);
}

std::int64_t VideoDecoder::IndexShift() const {
  // An index of decoding timestamps (MP4) runs ahead of the pictures' own by the reordering
  // delay: the distance at the first entry.
  if (IndexEntries() <= 0) return 0;
  return std::max<std::int64_t>(0, info_.start_pts - IndexTime(0));
}

std::int64_t VideoDecoder::KeyframeSlotBefore(std::int64_t index) const {
  if (IndexEntries() <= 0) return -1;
  const std::int64_t shift = IndexShift();
  const int e = IndexEntryBefore(PtsOfSlot(index) - shift);
  if (e < 0) return -1;
  return std::max<std::int64_t>(0, SlotOf(IndexTime(e) + shift));
}

std::vector<std::int64_t> VideoDecoder::KeyframeSlots() const {
  std::vector<std::int64_t> slots;
  const int entries = IndexEntries();
  const std::int64_t shift = IndexShift();
  for (int e = 0; e < entries; ++e) {
    if (!IndexKeyframe(e)) continue;
    const std::int64_t slot = std::max<std::int64_t>(0, SlotOf(IndexTime(e) + shift));
    if (slot < info_.frame_count) slots.push_back(slot);
  }
  std::sort(slots.begin(), slots.end());
  slots.erase(std::unique(slots.begin(), slots.end()), slots.end());
  return slots;
}

bool VideoDecoder::IndexReaches(std::int64_t index) const {
  // A keyframe table was read from every packet: it covers the whole stream.
  if (keyframes_ != nullptr) return true;
  const int entries = IndexEntries();
  return entries > 0 && IndexTime(entries - 1) >= PtsOfSlot(index) - IndexShift();
}

bool VideoDecoder::CanDecodeForwardTo(std::int64_t index) const {
  const std::int64_t position = seek_.position;
  if (position == kUnknownPosition || seek_.stopped_short) return false;
  if (index < position) {
    // Only when the slot falls in the pause between the last frame passed and the one held.
    return seek_.held != nullptr && seek_.previous != nullptr &&
           SlotOfFrame(*seek_.previous) < index;
  }
  if (seek_.input_ended) return true;
  // With an index that reaches the target, go on unless a keyframe lies between.
  if (IndexReaches(index)) {
    const std::int64_t key = DecodingKeyframeBefore(index);
    if (key >= 0) return key <= position + 1;
  }
  // Without one, go on while the target is nearer than the keyframe distance seen so far.
  return index - position <= std::max<std::int64_t>(spacing_.widest, 1);
}

void VideoDecoder::KeyframeSpacing::Note(std::int64_t slot) {
  if (last_slot >= 0 && slot > last_slot) widest = std::max(widest, slot - last_slot);
  last_slot = slot;
}

void VideoDecoder::ResetSeekState(std::int64_t position) {
  seek_ = SeekState{};
  seek_.position = position;
}

Status VideoDecoder::SeekBefore(std::int64_t pts) {
  ++stats_.seeks;
  int r = -1;
  if (SeeksByBytes()) {
    // To the keyframe's packet itself: the demuxer has no index to find it by.
    const int e = std::max(IndexEntryBefore(pts - IndexShift()), 0);
    r = av_seek_frame(format_.get(), -1, keyframes_->entries[static_cast<std::size_t>(e)].pos,
                      AVSEEK_FLAG_BYTE);
  }
  if (r < 0) r = av_seek_frame(format_.get(), stream_->index, pts, AVSEEK_FLAG_BACKWARD);
  if (r < 0) r = avformat_seek_file(format_.get(), stream_->index, INT64_MIN, pts, pts, 0);
  if (r < 0) return OpenFailure("cannot seek in " + path_, r);
  avcodec_flush_buffers(codec_.get());
  ResetSeekState(kUnknownPosition);
  // The keyframes before and after a seek are not neighbours: their distance is no spacing.
  spacing_.last_slot = -1;
  return Status::Ok();
}

void VideoDecoder::NoteDecodeError(const std::string& what) {
  // Before the first keyframe after a seek, the decoder is only finding its feet.
  if (!seek_.keyframe_out) return;
  if (seek_.damage.empty()) seek_.damage = what;
}

// ---- NextFrame and its steps ------------------------------------------------------------------

Status VideoDecoder::NextFrame(FramePtr* frame, bool* end) {
  *end = false;
  if (seek_.held != nullptr) {
    *frame = std::move(seek_.held);
    return Status::Ok();
  }
  FramePtr out(av_frame_alloc());
  if (out == nullptr) return OutOfMemory("a frame for decoding " + path_);
  for (;;) {
    const int r = avcodec_receive_frame(codec_.get(), out.get());
    if (r == 0) {
      NoteFrameOut(*out);
      *frame = std::move(out);
      return Status::Ok();
    }
    if (r == AVERROR(ENOMEM))
      return OutOfMemory("decoding a " + PictureText(*codec_) + " of " + path_);
    if (r == AVERROR_EOF || seek_.input_ended) {
      *end = true;
      return Status::Ok();
    }
    if (r != AVERROR(EAGAIN)) NoteDecodeError("decoding failed: " + AvErrorText(r));
    // The decoder wants more: one packet more, or, stopping short, the end.
    const Status status = TakeInPacket(end);
    if (!status.ok() || *end) return status;
  }
}

void VideoDecoder::NoteFrameOut(const AVFrame& frame) {
  ++stats_.frames_decoded;
  const std::int64_t slot = SlotOfFrame(frame);
  const bool flawed = frame.decode_error_flags != 0 || (frame.flags & AV_FRAME_FLAG_CORRUPT) != 0;
  if (IsKeyFrame(frame)) {
    spacing_.Note(slot);
    seek_.keyframe_out = true;
    if (!flawed) seek_.damage.clear();
  }
  if (flawed) NoteDecodeError("the decoder reported damage in the picture");
  seek_.position = slot;
}

// Reads the next packet of the stream and hands it to the decoder, or, once stopping short has
// begun, passes it over. *refused: stopping short turned out unsafe for the slot.
Status VideoDecoder::TakeInPacket(bool* refused) {
  const int r = av_read_frame(format_.get(), packet_.get());
  if (r == AVERROR(ENOMEM)) return OutOfMemory("reading " + path_);
  if (r < 0) {
    if (r != AVERROR_EOF) NoteDecodeError("reading failed: " + AvErrorText(r));
    EndInput();
    return Status::Ok();
  }
  const PacketUnref unref{packet_.get()};
  const AVPacket& packet = *packet_;
  if (packet.stream_index != stream_->index) return Status::Ok();
  ++stats_.packets_read;
  if (seek_.slot_packet_pts != AV_NOPTS_VALUE) {
    PassOver(packet, refused);
    return Status::Ok();
  }
  if ((packet.flags & AV_PKT_FLAG_CORRUPT) != 0) {
    NoteIncomplete(packet);
    return Status::Ok();
  }
  return SendPacket(packet);
}

Status VideoDecoder::SendPacket(const AVPacket& packet) {
  const bool unreferenced = Unreferenced(packet);
  codec_->skip_frame = coarse_        ? AVDISCARD_BIDIR
                       : unreferenced ? AVDISCARD_NONREF
                                      : AVDISCARD_DEFAULT;
  if (unreferenced) seek_.skipped_up_to = std::max(seek_.skipped_up_to, SlotOf(packet.pts));
  if ((packet.flags & AV_PKT_FLAG_KEY) != 0 && !seek_.key_reached) {
    seek_.key_reached = true;
    seek_.errors_at_key = errors_.count();
  }
  const int r = avcodec_send_packet(codec_.get(), &packet);
  ++stats_.packets_sent;
  if (r >= 0) {
    NoteSent(packet);
    return Status::Ok();
  }
  if (r == AVERROR(ENOMEM))
    return OutOfMemory("decoding a " + PictureText(*codec_) + " of " + path_);
  if (r != AVERROR(EAGAIN)) {
    seek_.refused = seek_.refused || seek_.key_reached;
    NoteDecodeError("decoding failed: " + AvErrorText(r));
  }
  return Status::Ok();
}

bool VideoDecoder::Unreferenced(const AVPacket& packet) const {
  // A picture shown before the slot that no other picture refers to is not needed: the decoder
  // may drop it unseen. So is one between the slot and the next: it comes out after the slot's
  // frame is handed out, when the next slot is the one wanted.
  const FrameRequest& request = active_.request;
  if (request.policy == DecodePolicy::kFull || packet.pts == AV_NOPTS_VALUE) return false;
  const std::int64_t slot = SlotOf(packet.pts);
  return slot < request.slot || (slot > request.slot && slot < request.next_slot);
}

void VideoDecoder::NoteSent(const AVPacket& packet) {
  if ((packet.flags & AV_PKT_FLAG_KEY) != 0) seek_.keyframe_sent = true;
  // Stopping short begins once the slot's own packet is in, when decoding began at a keyframe
  // (a seek that lands between keyframes finds the slot's frame only after going back).
  if (active_.request.policy == DecodePolicy::kStopShort && seek_.keyframe_sent &&
      packet.pts != AV_NOPTS_VALUE && SlotOf(packet.pts) == active_.request.slot) {
    seek_.slot_packet_pts = packet.pts;
  }
}

void VideoDecoder::NoteIncomplete(const AVPacket& packet) {
  // A packet the demuxer could not read whole would only confuse the decoder; within the clip it
  // damages what depends on it, past the clip's end it is of no concern.
  const std::int64_t pts = packet.pts != AV_NOPTS_VALUE ? packet.pts : packet.dts;
  if (pts == AV_NOPTS_VALUE || SlotOf(pts) < info_.frame_count)
    NoteDecodeError("the file's data is incomplete");
}

void VideoDecoder::PassOver(const AVPacket& packet, bool* refused) {
  // The slot's own packet is in: the packets after it are read, not decoded, until it is certain
  // that none belongs to the slot; then the decoder gives out what it holds.
  seek_.stopped_short = true;  // the decoder has missed a packet: going on needs a seek
  switch (BeyondSlot(packet)) {
    case Beyond::kRefuse: *refused = true; break;
    case Beyond::kStop: EndInput(); break;
    case Beyond::kPass: break;
  }
}

VideoDecoder::Beyond VideoDecoder::BeyondSlot(const AVPacket& packet) const {
  // A picture that comes later in decoding order and earlier on screen, in the same slot, is the
  // one the slot shows: it must be decoded, and may refer to pictures already passed over.
  if (packet.pts == AV_NOPTS_VALUE ||
      (SlotOf(packet.pts) == active_.request.slot && packet.pts < seek_.slot_packet_pts)) {
    return Beyond::kRefuse;
  }
  // No picture after a keyframe in decoding order is shown before the pictures that come before
  // the keyframe (an open group's leading pictures are shown after them too), so nothing from
  // here on belongs to the slot.
  if ((packet.flags & AV_PKT_FLAG_KEY) != 0 && packet.pts > seek_.slot_packet_pts)
    return Beyond::kStop;
  return Beyond::kPass;
}

void VideoDecoder::EndInput() {
  seek_.input_ended = true;
  avcodec_send_packet(codec_.get(), nullptr);
}

// ---- FrameAt and its steps --------------------------------------------------------------------

Status VideoDecoder::FrameAt(const FrameRequest& request, FramePtr* frame) {
  if (request.slot < 0 || request.slot >= info_.frame_count) {
    return Status::InputError("frame " + std::to_string(request.slot) + " is outside " + path_);
  }
  Status status = StartThreads();
  if (status.ok()) status = BeginRequest(request);
  while (status.ok()) {
    FramePtr next;
    bool end = false;
    status = NextFrame(&next, &end);
    if (!status.ok()) break;
    if (end && seek_.stopped_short) {
      // Stopping short was unsafe, or the slot's picture did not come out: decode it again
      // without stopping short.
      status = DecodeAgain(DecodePolicy::kSkipUnreferenced);
      continue;
    }
    if (!end && !Place(std::move(next))) continue;
    if (seek_.previous != nullptr) {
      // The slot's own frame, or the latest before it (when the slot has none of its own, or
      // past the stream's last frame: a container may promise more than it holds).
      const AVFrame& shown = *seek_.previous;
      if (!MayHaveSkipped(shown)) return Deliver(shown, frame);
      status = DecodeAgain(DecodePolicy::kFull);
      continue;
    }
    bool sought = false;
    status = SeekFurtherBack(&sought);
    if (!status.ok() || sought) continue;
    if (seek_.held == nullptr)
      return Status::InputError("no frame could be decoded for " + FrameText(request.slot));
    // The stream's first frame comes after this slot: it is what a player shows.
    return Deliver(*seek_.held, frame);
  }
  return status;
}

Status VideoDecoder::BeginRequest(const FrameRequest& request) {
  active_ = ActiveRequest{request, PtsOfSlot(request.slot), 0};
  FrameRequest& active = active_.request;
  // Stopping short wants nothing after the slot, and holds only where the index covers it.
  if (active.policy == DecodePolicy::kStopShort) active.next_slot = FrameRequest::kNoNextSlot;
  if (active.policy == DecodePolicy::kStopShort && !IndexReaches(active.slot))
    active.policy = DecodePolicy::kSkipUnreferenced;
  if (active.next_slot <= active.slot) active.next_slot = FrameRequest::kNoNextSlot;
  // Stopping short for the last request is over, and begins again for this slot (when the
  // decoder goes on from where it left off, it had passed no packet over).
  seek_.slot_packet_pts = AV_NOPTS_VALUE;
  if (!CanDecodeForwardTo(active.slot)) return SeekBefore(active_.seek_pts);
  return Status::Ok();
}

// Files a frame out of the decoder against the slot. One before the slot becomes the latest
// passed, and decoding goes on (false). Otherwise the latest passed is the frame on screen
// (true): the slot's own frame becomes it, and one after the slot is held for a later slot.
bool VideoDecoder::Place(FramePtr frame) {
  const std::int64_t slot = SlotOfFrame(*frame);
  if (slot > active_.request.slot) {
    seek_.held = std::move(frame);
    return true;
  }
  seek_.previous = std::move(frame);
  return slot == active_.request.slot;
}

// Whether a frame before the slot, shown because the slot has none of its own, may be the wrong
// one: a picture shown after it may have been an unreferenced one the decoder skipped.
bool VideoDecoder::MayHaveSkipped(const AVFrame& shown) const {
  const std::int64_t slot = SlotOfFrame(shown);
  return slot < active_.request.slot && seek_.skipped_up_to >= slot;
}

// Lowers the request's policy after a shortcut did not hold, and decodes the slot again from
// the same place. A full decode skips nothing and stops nowhere, so this comes at most twice.
Status VideoDecoder::DecodeAgain(DecodePolicy policy) {
  active_.request.policy = policy;
  return SeekBefore(active_.seek_pts);
}

// Nothing at or before the slot came out since the seek: seeks further back, to a little before
// the stream's start at the furthest (a demuxer that seeks by decoding timestamps may otherwise
// skip frame 0). *sought is left false once it can go back no further.
Status VideoDecoder::SeekFurtherBack(bool* sought) {
  const std::int64_t lowest = info_.start_pts - (PtsOfSlot(kStartMargin) - info_.start_pts);
  if (active_.seek_pts <= lowest || active_.backoffs >= kMaxBackoffs) return Status::Ok();
  std::int64_t landed = active_.seek_pts;
  if (seek_.held != nullptr && seek_.held->best_effort_timestamp != AV_NOPTS_VALUE) {
    landed = seek_.held->best_effort_timestamp;
  }
  const std::int64_t back = PtsOfSlot(2LL << active_.backoffs) - info_.start_pts;
  active_.seek_pts = std::max(lowest, std::min(active_.seek_pts, landed) - back);
  ++active_.backoffs;
  *sought = true;
  return SeekBefore(active_.seek_pts);
}

Status VideoDecoder::Deliver(const AVFrame& shown, FramePtr* frame) {
  frame->reset(av_frame_clone(&shown));
  if (*frame == nullptr)
    return OutOfMemory("a copy of the " + PictureText(shown), PictureBytes(shown));
  // A coarse picture is never shown, and its decoder's log speaks of the pictures it left out
  // ("mmco: unref short failure" where a B-picture others were to stop referring to was not
  // decoded): judging it would decode every group again in full.
  if (coarse_) return Status::Ok();
  bool damaged = false;
  std::string reason;
  // A slot without a picture of its own shows an earlier one: that slot's own picture may be
  // the one that was lost.
  // Before the stream's first picture, it shows that one: the slot's own may have been lost.
  const std::int64_t shown_slot = SlotOfFrame(shown);
  Status judged = Judge(shown_slot, &damaged, &reason);
  if (judged.ok() && !damaged && active_.request.slot != shown_slot)
    judged = Judge(active_.request.slot, &damaged, &reason);
  if (!judged.ok()) return judged;
  if (damaged) {
    return Status::InputError(FrameText(active_.request.slot) +
                              " did not decode cleanly: " + reason);
  }
  return Status::Ok();
}

std::string VideoDecoder::FrameText(std::int64_t index) const {
  return "frame " + std::to_string(index) + " (at " +
         SecondsText(static_cast<double>(index) * info_.rate.den / info_.rate.num) + ") of " +
         path_;
}

// ---- Clean frames ------------------------------------------------------------------------------

Status VideoDecoder::NearestCleanFrame(std::int64_t index, FramePtr* frame, std::int64_t* slot) {
  // Which frames are clean is the ledger's to say: frame threads would say it differently on
  // every run. The groups before the slot first, nearest first; when none of them has a clean
  // frame (the clip's first keyframe is damaged), the groups after it.
  constexpr int kMaxGroups = 64;
  std::int64_t clean = -1;
  std::int64_t target = std::min(index, info_.frame_count - 1);
  for (int group = 0; group < kMaxGroups && target >= 0 && clean < 0; ++group) {
    Status status = CleanFrameIn(target, true, &clean);
    if (!status.ok()) return status;
    target = ledger_->KeySlotOf(target) - 1;
  }
  target = index + 1;
  for (int group = 0; group < kMaxGroups && target < info_.frame_count && clean < 0; ++group) {
    Status status = CleanFrameIn(target, false, &clean);
    if (!status.ok()) return status;
    const std::int64_t end = ledger_->EndSlotOf(target);
    target = end > target ? end : info_.frame_count;
  }
  if (clean < 0) {
    return Status::InputError("no frame of " + path_ + " near frame " + std::to_string(index) +
                              " decodes cleanly");
  }
  Status status =
      FrameAt(FrameRequest{clean, FrameRequest::kNoNextSlot, DecodePolicy::kFull}, frame);
  if (!status.ok()) return status;
  *slot = clean;
  return Status::Ok();
}

Status VideoDecoder::CleanFrameIn(std::int64_t target, bool at_or_before, std::int64_t* clean) {
  if (!ledger_->Covers(target)) {
    const Status audited = AuditGroupOf(target);
    if (!audited.ok()) return audited;
  }
  *clean = at_or_before ? ledger_->LatestCleanIn(target) : ledger_->EarliestCleanIn(target);
  return Status::Ok();
}

}  // namespace cli
