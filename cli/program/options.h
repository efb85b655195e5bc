// The command line: velmorandastine [INPUT] -o OUTPUT [options].
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "cli/base/status.h"
#include "cli/dressing/decoration_settings.h"
#include "cli/effect/frame_choice.h"
#include "cli/media_in/colour_stage.h"
#include "cli/media_in/media_timing.h"
#include "cli/media_out/image_writers.h"
#include "cli/scheduling/shot_finder.h"
#include "hostapi/host_api.h"
#include "params/param_ids.h"

namespace cli {

// A moment of the clip: seconds ("1.5") or a frame number ("36f").
struct TimeSpec {
  bool in_frames = false;
  double seconds = 0.0;
  std::int64_t frame = 0;
  std::string text;  // as given, for messages
};

inline constexpr A_long kDefaultSplit = 16;
inline constexpr int kMaxDownsample = 16;

// kVtt and kBif are seek previews: thumbnails at every --interval, as WebVTT with sprite sheets
// or as one BIF file.
enum class OutputKind { kPng, kExr, kVideo, kJpeg, kWebp, kVtt, kBif };

inline constexpr int kDefaultQuality = 90;
inline constexpr long kMaxShards = 1000000;

// PNG's fast default: zlib level 1 with the Up filter.
inline constexpr int kPngFast = 1;

struct Options {
  std::string input;  // empty: the built-in clip
  std::string output;
  OutputKind output_kind = OutputKind::kPng;
  // The effect's controls; Split defaults to a 4 x 4 sheet rather than the effect's 1.
  A_long split = kDefaultSplit;
  A_long mode = velm::MODE_NORMAL;
  PF_Fixed start = velm::kStartDefault;
  PF_Fixed end = velm::kEndDefault;
  A_long per = velm::kPerSpec.dephault;
  TimeSpec time;
  bool has_range = false;
  TimeSpec range_begin, range_end;  // output times [begin, end)
  int depth_bits = 8;
  int downsample = 1;
  double sequence_rate = 0.0;  // image sequences; 0 keeps the default of 25
  ColourSettings colour;       // HDR and interlaced video
  bool overwrite = false;
  bool quiet = false;
  bool verbose = false;       // the summary adds how many frames were fetched and decoded
  bool skip_damaged = false;  // a frame that fails to decode shows the nearest earlier good one
  // Frames worth looking at (frame_choice.h, chosen_frames.h): a blank or blurred planned frame
  // gives way to a nearby one, one cell per shot, a cell every interval seconds, keyframes only.
  bool skip_blank = false;
  double blank_level = kDefaultBlankLevel;
  bool skip_blurry = false;
  bool scenes = false;
  double scene_threshold = kDefaultSceneThreshold;
  bool fast = false;
  bool split_given = false;  // --split was given (--scenes and --interval take it as a limit)
  bool help = false;
  bool version = false;
  std::string plugin;  // empty: found as described in the help

  // What the renderer adds to the effect's sheet, and how stills are encoded.
  LabelKind labels = LabelKind::kNone;
  LabelPosition label_position = LabelPosition::kBottomRight;
  LabelSize label_size;
  bool header = false;
  HeaderTemplate header_template;  // --header-template; no lines: the usual two
  std::string frames_folder;       // --frames: each cell's frame also saved there; empty: not
  bool has_background = false;
  Colour background;
  int quality = kDefaultQuality;
  ExrCompression exr_compression = ExrCompression::kZip16;

  // Many inputs: every INPUT in order (input is the first), folders walked for video files.
  std::vector<std::string> inputs;
  bool recursive = false;
  int jobs = 0;                    // 0: as many as the cores and memory allow
  bool output_given = false;       // -o was given; else output is the default name (pattern)
  std::vector<std::string> given;  // the options given, by their long names, in order

  // A batch across machines.
  std::string from_file;                 // --from: a file of inputs, one a line; "-" standard input
  int shard_index = 0, shard_count = 0;  // --shard INDEX/COUNT; count 0: the whole batch
  bool skip_existing = false;            // an input whose output exists is skipped, not failed
  std::string report_path;               // --report: JSON Lines, one per input; empty: none
  // --interval in milliseconds; 0 when not given: a contact sheet then keeps the effect's own
  // spacing, a seek preview takes a thumbnail every kPreviewIntervalMs.
  std::int64_t interval_ms = 0;
  // Seek previews (-o NAME.vtt or NAME.bif): each thumbnail thumb_width wide, tile_columns x
  // tile_rows to a sprite sheet written as sprite_kind.
  int thumb_width = 320;
  int tile_columns = 10, tile_rows = 10;
  OutputKind sprite_kind = OutputKind::kJpeg;

  // Speed and memory.
  std::size_t memory = 0;    // bytes of decoded frames held at once; 0: the default
  int png_level = kPngFast;  // zlib level 0-9 of PNG output
};

inline bool IsSeekPreview(const Options& options) {
  return options.output_kind == OutputKind::kVtt || options.output_kind == OutputKind::kBif;
}

inline constexpr std::int64_t kPreviewIntervalMs = 10000;

// A seek preview's time between thumbnails.
inline std::int64_t PreviewIntervalMs(const Options& options) {
  return options.interval_ms > 0 ? options.interval_ms : kPreviewIntervalMs;
}
// A contact sheet's time between cells with --interval, in seconds; 0 when not given.
inline double SheetIntervalSeconds(const Options& options) {
  return static_cast<double>(options.interval_ms) / 1000.0;
}

// The output name for an input: {stem}, {name} and {dir} in pattern replaced by the input's
// file name without its extension, with it, and its folder ("." when it names none). Standard
// input ("-") is named "stdin".
std::string OutputNameFor(const std::string& pattern, const std::string& input);
// The output when -o is not given: <stem>.sheet.png (.mkv with --range) in the current
// folder, or contact_sheet.png for the built-in clip.
std::string DefaultOutputPattern(const Options& options);
// What the options ask the renderer to add to each sheet.
DecorationSettings DecorationsFor(const Options& options);

// "INDEX/COUNT" with 0 <= INDEX < COUNT.
Status ParseShard(const std::string& name, const std::string& text, int* index, int* count);

// args excludes the program name. Every option is declared in option_table.cpp.
Status ParseOptions(const std::vector<std::string>& args, Options* options);
// --help, from the option table.
std::string HelpText();

// The frame a time names in a clip, or an error naming the option when it lies outside.
Status ResolveFrame(const TimeSpec& when, const MediaTiming& timing, const char* option,
                    bool allow_end, std::int64_t* frame);

}  // namespace cli
