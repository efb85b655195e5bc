#include "cli/program/options.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "cli/base/file_name.h"
#include "cli/base/url_secrets.h"
#include "cli/media_out/standard_streams.h"
#include "cli/program/cell_frames.h"
#include "cli/program/option_table.h"
#include "cli/program/option_use.h"
#include "cli/program/option_values.h"

namespace cli {
namespace {

std::string Extension(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  const std::size_t dot = path.find_last_of('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return "";
  return Lower(path.substr(dot + 1));
}

Status DecideOutputKind(Options* options) {
  if (options->output == "-") {
    // Standard output has no name to tell the format by: a float project's sheet goes out as
    // EXR, any other as PNG.
    if (options->has_range)
      return Status::Error(
          "--range renders a video, which cannot go to standard output; name a file");
    options->output_kind = options->depth_bits == 32 ? OutputKind::kExr : OutputKind::kPng;
    return Status::Ok();
  }
  const std::string ext = Extension(options->output);
  if (ext == "vtt" || ext == "bif") {
    if (options->has_range)
      return Status::Error("a seek preview covers the whole clip; leave out --range");
    options->output_kind = ext == "vtt" ? OutputKind::kVtt : OutputKind::kBif;
    return Status::Ok();
  }
  if (options->has_range) {
    if (ext == "png" || ext == "exr" || ext == "jpg" || ext == "jpeg" || ext == "webp") {
      return Status::Error("--range renders a video; name the output .mkv, .mp4 or .mov, not ." +
                           ext);
    }
    options->output_kind = OutputKind::kVideo;
    return Status::Ok();
  }
  if (ext == "png") {
    options->output_kind = OutputKind::kPng;
  } else if (ext == "exr") {
    options->output_kind = OutputKind::kExr;
  } else if (ext == "jpg" || ext == "jpeg") {
    options->output_kind = OutputKind::kJpeg;
  } else if (ext == "webp") {
    options->output_kind = OutputKind::kWebp;
  } else if (ext == "mkv" || ext == "mp4" || ext == "mov" || ext == "avi" || ext == "nut") {
    return Status::Error("the output " + options->output +
                         " is a video; give --range A-B for the output times");
  } else {
    return Status::Error(
        "the output " + options->output +
        " needs the extension .png, .jpg, .webp or .exr (or, with --range, .mkv, .mp4 or .mov)");
  }
  return Status::Ok();
}

bool WritesSeekPreview(const Options& options) {
  const std::string ext = Extension(options.output);
  return options.output != "-" && (ext == "vtt" || ext == "bif");
}

// --scenes and --interval choose the frames the cells show, from --start to --end; both ask for
// them in one way, so only one of them may be given. --skip-blank, --skip-blurry and --fast then
// choose among each chosen frame's neighbours, and Current mode starts from the chosen frame at
// the current time. A seek preview takes its thumbnails every --interval; it has no shots to
// follow.
Status CheckChoiceModes(const Options& options) {
  const bool preview = WritesSeekPreview(options);
  if (preview && options.scenes)
    return Status::Error(
        "--scenes chooses a contact sheet's cells; a seek preview has a thumbnail every "
        "--interval, so leave out --scenes");
  if (options.scenes && options.interval_ms > 0)
    return Status::Error("--scenes and --interval each choose the cells; give one of them");
  return Status::Ok();
}

// HDR kept as it is needs an output that holds it, at the depth that output is written from.
Status CheckHdrKeep(const Options& options) {
  if (options.colour.hdr != HdrHandling::kKeep) return Status::Ok();
  switch (options.output_kind) {
    case OutputKind::kPng:
      if (options.depth_bits == 16) return Status::Ok();
      return Status::Error(
          "--hdr keep writes a PNG as 16-bit HDR; give --depth 16 (or use .exr "
          "with --depth 32, or --hdr tonemap)");
    case OutputKind::kExr:
      if (options.depth_bits == 32) return Status::Ok();
      return Status::Error(
          "--hdr keep writes an EXR in linear light; give --depth 32 (or use "
          ".png with --depth 16, or --hdr tonemap)");
    case OutputKind::kJpeg:
    case OutputKind::kWebp:
      return Status::Error(
          "--hdr keep needs an output that holds HDR: JPEG and WebP are 8-bit "
          "SDR; use .png with --depth 16, .exr with --depth 32, or --hdr "
          "tonemap");
    case OutputKind::kVtt:
    case OutputKind::kBif:
      return Status::Error(
          "--hdr keep makes still sheets (.png or .exr); seek previews are SDR, use --hdr "
          "tonemap");
    case OutputKind::kVideo: break;
  }
  return Status::Error(
      "--hdr keep makes still sheets (.png or .exr); the --range video is SDR, "
      "use --hdr tonemap");
}

std::string FileName(const std::string& path) {
  std::string trimmed = path;
  while (trimmed.size() > 1 && trimmed.back() == '/') trimmed.pop_back();
  return FileNameOf(trimmed);
}

// Whether the argument after an option whose value may be left out was meant as its value: one
// of its choices, or a word that could not be an input (no option, no path or URL, nothing on
// disk) and so is taken for a mistyped choice (--labels frame).
bool MeantAsValue(const OptionDef& def, const std::string& next) {
  std::size_t choice = 0;
  if (FindChoice(def, next, &choice)) return true;
  if (next.empty() || next[0] == '-' || next.find_first_of("./:%") != std::string::npos)
    return false;
  struct stat st {};
  return stat(next.c_str(), &st) != 0;
}

// Whether the option is taken without a value: a flag, or one whose value may be left out
// and is (--labels followed by no label kind).
bool TakenAlone(const OptionDef* def, const std::vector<std::string>& args, std::size_t i) {
  if (def == nullptr) return false;
  if (def->values.kind == ValueKind::kNone) return true;
  return (def->flags & kValueOptional) != 0 &&
         !(i + 1 < args.size() && MeantAsValue(*def, args[i + 1]));
}

// Takes the option at args[*i] with its value ("--name=value", or the next argument, which
// *i then moves to); *ends says nothing after it is to be read.
Status TakeOption(const std::vector<std::string>& args, std::size_t* i, Options* options,
                  bool* ends) {
  const std::string& arg = args[*i];
  const OptionDef* alone = FindOption(arg);
  if (TakenAlone(alone, args, *i)) {
    *ends = (alone->flags & kEndsCommandLine) != 0;
    const bool flag = alone->values.kind == ValueKind::kNone;
    options->given.push_back(alone->name);
    return alone->handle(*alone, flag ? "" : alone->values.choices[0], options);
  }
  std::string name = arg;
  std::string value;
  bool has_value = false;
  const std::size_t eq = arg.find('=');
  if (arg.rfind("--", 0) == 0 && eq != std::string::npos) {
    name = arg.substr(0, eq);
    value = arg.substr(eq + 1);
    has_value = true;
  }
  const OptionDef* def = FindOption(name);
  if (def == nullptr || def->values.kind == ValueKind::kNone)
    return Status::Error("unknown option " + name + " (see --help)");
  if (!has_value) {
    if (*i + 1 >= args.size()) return Status::Error(name + " needs a value (see --help)");
    value = args[++*i];
  }
  options->given.push_back(def->name);
  return def->handle(*def, value, options);
}

}  // namespace

std::string OutputNameFor(const std::string& pattern, const std::string& given) {
  // A URL's query (a signature, say) is no part of its name.
  const std::string input = WithoutQuery(given);
  const std::string name = input.empty()              ? "contact_sheet"
                           : input == kStandardStream ? "stdin"
                                                      : FileName(input);
  const std::size_t dot = name.find_last_of('.');
  const std::string stem = dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
  const std::size_t slash = input.find_last_of('/');
  const std::string dir = slash == std::string::npos ? "."
                          : slash == 0               ? "/"
                                                     : input.substr(0, slash);
  std::string out;
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    const std::pair<const char*, const std::string*> fields[] = {
        {"{stem}", &stem}, {"{name}", &name}, {"{dir}", &dir}};
    bool replaced = false;
    for (const auto& field : fields) {
      const std::size_t n = std::strlen(field.first);
      if (pattern.compare(i, n, field.first) == 0) {
        out += *field.second;
        i += n - 1;
        replaced = true;
        break;
      }
    }
    if (!replaced) out += pattern[i];
  }
  return out;
}

std::string DefaultOutputPattern(const Options& options) {
  if (options.inputs.empty() && options.from_file.empty())
    return options.has_range ? "contact_sheet.mkv" : "contact_sheet.png";
  return options.has_range ? "{stem}.sheet.mkv" : "{stem}.sheet.png";
}

Status ParseOptions(const std::vector<std::string>& args, Options* options) {
  bool only_positional = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (only_positional || arg.empty() || arg[0] != '-' || arg == "-") {
      if (options->inputs.empty()) options->input = arg;
      options->inputs.push_back(arg);
      continue;
    }
    if (arg == "--") {
      only_positional = true;
      continue;
    }
    bool ends = false;
    Status status = TakeOption(args, &i, options, &ends);
    if (!status.ok() || ends) return status;
  }
  options->output_given = !options->output.empty();
  if (!options->output_given) options->output = DefaultOutputPattern(*options);
  Status status = CheckChoiceModes(*options);
  if (status.ok()) status = DecideOutputKind(options);
  if (status.ok()) status = CheckFramesFolder(*options);
  if (status.ok()) status = RefuseUnusedOptions(*options);
  return status.ok() ? CheckHdrKeep(*options) : status;
}

Status ResolveFrame(const TimeSpec& when, const MediaTiming& timing, const char* option,
                    bool allow_end, std::int64_t* frame) {
  const std::int64_t index =
      when.in_frames ? when.frame : FrameIndexAtSeconds(timing, when.seconds);
  const std::int64_t limit = allow_end ? timing.frame_count : timing.frame_count - 1;
  if (index > limit) {
    char length[64];
    std::snprintf(length, sizeof length, "%.3f s, frames 0 to %lld",
                  SecondsOf(timing, timing.frame_count),
                  static_cast<long long>(timing.frame_count - 1));
    return Status::Error(std::string(option) + ": " + when.text + " lies past the clip's end (" +
                         length + ")");
  }
  *frame = index;
  return Status::Ok();
}

Status ParseShard(const std::string& name, const std::string& text, int* index, int* count) {
  const std::size_t slash = text.find('/');
  long i = -1, n = 0;
  const bool parsed = slash != std::string::npos &&
                      ParseWhole(name, text.substr(0, slash), 0, kMaxShards - 1, &i).ok() &&
                      ParseWhole(name, text.substr(slash + 1), 1, kMaxShards, &n).ok();
  if (!parsed || i >= n) {
    return Status::Error(name + ": \"" + text +
                         "\" is not INDEX/COUNT with INDEX from 0 to COUNT-1 (e.g. 0/3, as a "
                         "job array numbers its tasks)");
  }
  *index = static_cast<int>(i);
  *count = static_cast<int>(n);
  return Status::Ok();
}

DecorationSettings DecorationsFor(const Options& options) {
  DecorationSettings s;
  s.labels = options.labels;
  s.label_position = options.label_position;
  s.label_size = options.label_size;
  s.header = options.header;
  s.header_template = options.header_template;
  s.has_background = options.has_background;
  s.background = options.background;
  s.flatten = options.output_kind == OutputKind::kJpeg;
  return s;
}

}  // namespace cli
