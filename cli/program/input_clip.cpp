#include "cli/program/input_clip.h"

#include <cstdio>
#include <filesystem>
#include <system_error>
#include <utility>

#include "cli/base/file_name.h"
#include "cli/base/url_secrets.h"
#include "cli/media_in/file_facts.h"
#include "cli/media_in/pattern_frame_source.h"
#include "cli/media_in/stream_input.h"
#include "cli/media_out/standard_streams.h"

namespace cli {
namespace {

// A file cut short (a failed copy) is rendered as far as it goes, and the user is told.
std::string ShorterThanItsHeader(const VideoFrameSource& video) {
  const StreamInfo& info = video.decoder().info();
  const std::int64_t missing = info.header_frame_count - info.frame_count;
  if (missing <= 2 || missing * 100 <= info.header_frame_count) return "";
  const double rate = static_cast<double>(info.rate.num) / static_cast<double>(info.rate.den);
  char text[160];
  std::snprintf(
      text, sizeof text,
      "the file ends at %.3f s, earlier than its header's %.3f s; the sheet covers what is there",
      static_cast<double>(info.frame_count) / rate,
      static_cast<double>(info.header_frame_count) / rate);
  return text;
}

}  // namespace

headless::Depth DepthOf(int bits) {
  return bits == 8    ? headless::Depth::k8
         : bits == 16 ? headless::Depth::k16
                      : headless::Depth::kFloat;
}

Status OpenClip(const Options& options, headless::Depth depth, Renames* renames,
                std::unique_ptr<FrameSource>* clip, VideoFrameSource** video_source,
                std::string* note) {
  if (options.input.empty()) {
    std::unique_ptr<PatternFrameSource> pattern;
    PatternSpec drawn;
    if (IsSeekPreview(options)) {
      // A seek preview draws the pattern at the thumbnails' size rather than scaling it down.
      const PixelPos fitted =
          FittedToWidth(PictureLayout{drawn.width, drawn.height, Rotation::k0}, options.thumb_width)
              .LayerSize();
      drawn.width = fitted.x;
      drawn.height = fitted.y;
    }
    Status status = PatternFrameSource::Create(drawn, depth, &pattern);
    *clip = std::move(pattern);
    return status;
  }
  std::string path = options.input;
  Status refused = path == kStandardStream ? Status::Ok() : RefuseStreamInput(path);
  if (!refused.ok()) return refused;
  if (path == kStandardStream) {
    Status status = StandardInputPath(&path);
    if (!status.ok()) return status;
    renames->Add(path, "standard input");
  }
  std::unique_ptr<VideoFrameSource> video;
  DecoderOptions decoding;
  decoding.sequence_rate = options.sequence_rate;
  decoding.colour = options.colour;
  // A seek preview's frames are scaled to the thumbnails as they are converted.
  Status status = VideoFrameSource::Open(path, decoding, depth, &video,
                                         IsSeekPreview(options) ? options.thumb_width : 0);
  if (status.ok()) *note = ShorterThanItsHeader(*video);
  *video_source = video.get();
  *clip = std::move(video);
  return status;
}

ClipFacts FactsOf(const Options& options, const FrameSource& clip) {
  ClipFacts facts;
  facts.timing = clip.timing();
  facts.width = clip.width();
  facts.height = clip.height();
  facts.rate = FrameRate{clip.timing().time_scale, clip.timing().time_step};
  if (options.input.empty()) {
    facts.name = facts.path = "built-in clip";
    facts.bit_depth = 8;
    return facts;
  }
  // A URL's header names its file, never its query (a signature) nor its user-info.
  facts.name = FileNameOf(WithoutQuery(options.input));
  facts.path = HidePathSecrets(WithoutQuery(options.input));
  if (!options.header_template.lines.empty() && options.input != kStandardStream) {
    // Only a template shows these, and reading them opens the file once more.
    const FileFacts more = ReadFileFacts(options.input);
    facts.bit_depth = more.bit_depth;
    facts.hdr = more.hdr;
    facts.audio = more.audio;
    facts.bit_rate = more.bit_rate;
  }
  if (const auto* video = dynamic_cast<const VideoFrameSource*>(&clip))
    facts.codec = video->decoder().info().codec;
  std::error_code error;
  const auto bytes = std::filesystem::file_size(options.input, error);
  if (!error) facts.file_bytes = static_cast<std::int64_t>(bytes);
  return facts;
}

}  // namespace cli
