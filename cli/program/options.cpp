#include "cli/program/options.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <vector>

#include "cli/scheduling/memory_budget.h"

namespace cli {
namespace {

std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

std::string Extension(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  const std::size_t dot = path.find_last_of('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return "";
  return Lower(path.substr(dot + 1));
}

Status ParseWhole(const std::string& option, const std::string& text, long min, long max,
                  long* value) {
  errno = 0;
  char* end = nullptr;
  const long v = std::strtol(text.c_str(), &end, 10);
  if (text.empty() || end == nullptr || *end != '\0' || errno == ERANGE ||
      std::isspace(static_cast<unsigned char>(text[0]))) {
    return Status::Error(option + ": \"" + text + "\" is not a whole number");
  }
  if (v < min || v > max) {
    return Status::Error(option + ": " + text + " is out of range (" + std::to_string(min) +
                         " to " + std::to_string(max) + ")");
  }
  *value = v;
  return Status::Ok();
}

Status ParseNumber(const std::string& option, const std::string& text, double min, double max,
                   double* value) {
  errno = 0;
  char* end = nullptr;
  const double v = std::strtod(text.c_str(), &end);
  if (text.empty() || end == nullptr || *end != '\0' || errno == ERANGE || !std::isfinite(v) ||
      std::isspace(static_cast<unsigned char>(text[0]))) {
    return Status::Error(option + ": \"" + text + "\" is not a number");
  }
  if (v < min || v > max) {
    return Status::Error(option + ": " + text + " is out of range (" +
                         std::to_string(static_cast<int>(min)) + " to " +
                         std::to_string(static_cast<int>(max)) + ")");
  }
  *value = v;
  return Status::Ok();
}

// Seconds as a plain number ("90.5") or a clock ("1:30.5", "0:01:30.5"); *kind says which way
// it failed: 0 not a time, 1 out of range.
bool ParseSeconds(const std::string& text, double* seconds, int* kind) {
  *kind = 0;
  std::vector<std::string> parts;
  for (std::size_t from = 0;;) {
    const std::size_t colon = text.find(':', from);
    parts.push_back(
        text.substr(from, colon == std::string::npos ? std::string::npos : colon - from));
    if (colon == std::string::npos) break;
    from = colon + 1;
  }
  if (parts.size() > 3) return false;
  double total = 0;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    const std::string& part = parts[i];
    const bool last = i + 1 == parts.size();
    if (part.empty() || std::isspace(static_cast<unsigned char>(part[0])) != 0) return false;
    // Hours and minutes are whole; only the seconds take a fraction or a sign or an exponent.
    if (!last || parts.size() > 1) {
      for (char c : part) {
        if (!(std::isdigit(static_cast<unsigned char>(c)) || (last && c == '.'))) return false;
      }
    }
    errno = 0;
    char* end = nullptr;
    const double v = std::strtod(part.c_str(), &end);
    if (end == nullptr || *end != '\0' || std::isnan(v)) return false;
    if (std::isinf(v) || errno == ERANGE) {
      // "inf" names no time; "1e400" names one far too late.
      *kind = errno == ERANGE ? 1 : 0;
      return false;
    }
    if (i > 0 && v >= 60.0) return false;  // 1:75 is no clock time
    total = total * 60.0 + v;
  }
  *seconds = total;
  return true;
}

Status ParseTime(const std::string& option, const std::string& text, TimeSpec* when) {
  constexpr double kLongest = 1e7;  // seconds; far past any clip the host's 32-bit times hold
  when->text = text;
  const bool digit_before_f =
      text.size() > 1 && std::isdigit(static_cast<unsigned char>(text[text.size() - 2])) != 0;
  if (!text.empty() && (text.back() == 'f' || text.back() == 'F') && digit_before_f &&
      text.find(':') == std::string::npos) {
    const std::string digits = text.substr(0, text.size() - 1);
    const bool whole = !digits.empty() && std::all_of(digits.begin(), digits.end(), [](char c) {
      return std::isdigit(static_cast<unsigned char>(c)) != 0;
    });
    const bool negative = digits.size() > 1 && digits[0] == '-' &&
                          std::all_of(digits.begin() + 1, digits.end(), [](char c) {
                            return std::isdigit(static_cast<unsigned char>(c)) != 0;
                          });
    if (negative)
      return Status::Error(option + ": " + text + " is out of range (frames count from 0f)");
    if (!whole)
      return Status::Error(option + ": \"" + text + "\" is not a frame number (like 36f)");
    long frame = 0;
    Status status = ParseWhole(option, digits, 0, INT32_MAX, &frame);
    if (!status.ok())
      return Status::Error(option + ": " + text + " is out of range (0f to " +
                           std::to_string(INT32_MAX) + "f)");
    when->in_frames = true;
    when->frame = frame;
    return Status::Ok();
  }
  double seconds = 0;
  int kind = 0;
  if (!ParseSeconds(text, &seconds, &kind)) {
    if (kind == 1)
      return Status::Error(option + ": " + text + " is out of range (0 to 10000000 seconds)");
    return Status::Error(option + ": \"" + text +
                         "\" is not a time (seconds like 1.5, a clock time like 1:30 or 0:01:30.5, "
                         "or a frame like 36f)");
  }
  if (seconds < 0.0 || seconds > kLongest ||
      (seconds == 0.0 && std::signbit(seconds) && text != "-0")) {
    return Status::Error(option + ": " + text + " is out of range (0 to 10000000 seconds)");
  }
  when->in_frames = false;
  when->seconds = seconds;
  return Status::Ok();
}

Status ParsePercent(const std::string& option, const std::string& text, PF_Fixed* value) {
  double percent = 0;
  Status status = ParseNumber(option, text, 0.0, 100.0, &percent);
  if (!status.ok()) return status;
  *value = static_cast<PF_Fixed>(std::lround(percent * velm::kFixedOne));
  return Status::Ok();
}

Status ParseRange(const std::string& text, Options* options) {
  const std::size_t dash = text.find('-', 1);
  if (dash == std::string::npos || dash + 1 == text.size()) {
    return Status::Error("--range: \"" + text +
                         "\" is not a range (like 0-2, 1:00-1:30 or 0f-48f)");
  }
  Status status = ParseTime("--range", text.substr(0, dash), &options->range_begin);
  if (status.ok()) status = ParseTime("--range", text.substr(dash + 1), &options->range_end);
  if (!status.ok()) return status;
  // Within one unit the order is known without the clip.
  const TimeSpec& a = options->range_begin;
  const TimeSpec& b = options->range_end;
  if (a.in_frames == b.in_frames && (a.in_frames ? b.frame <= a.frame : b.seconds <= a.seconds)) {
    return Status::Error("--range: " + text +
                         " holds no frame (it runs from A up to, not including, B)");
  }
  options->has_range = true;
  return Status::Ok();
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

// The renderer's own options, apart from the effect's controls and the host's settings.
void AddRendererOptions(Options* options,
                        std::map<std::string, std::function<Status(const std::string&)>>* valued) {
  valued->emplace("--labels", [options](const std::string& v) {
    const std::string m = Lower(v);
    if (m == "time")
      options->labels = LabelKind::kTime;
    else if (m == "frames")
      options->labels = LabelKind::kFrames;
    else
      return Status::Error("--labels: \"" + v + "\" is neither time nor frames");
    return Status::Ok();
  });
  valued->emplace("--background", [options](const std::string& v) {
    options->has_background = true;
    return ParseColour("--background", v, &options->background);
  });
  valued->emplace("--quality", [options](const std::string& v) {
    long n = 0;
    Status s = ParseWhole("--quality", v, 1, 100, &n);
    options->quality = static_cast<int>(n);
    return s;
  });
  valued->emplace("--exr-compression", [options](const std::string& v) {
    const std::string m = Lower(v);
    if (m == "none")
      options->exr_compression = ExrCompression::kNone;
    else if (m == "rle")
      options->exr_compression = ExrCompression::kRle;
    else if (m == "zip1")
      options->exr_compression = ExrCompression::kZip1;
    else if (m == "zip16" || m == "zip")
      options->exr_compression = ExrCompression::kZip16;
    else
      return Status::Error("--exr-compression: \"" + v + "\" is not none, rle, zip1 or zip16");
    return Status::Ok();
  });
  valued->emplace("--jobs", [options](const std::string& v) {
    long n = 0;
    Status s = ParseWhole("--jobs", v, 1, 256, &n);
    options->jobs = static_cast<int>(n);
    return s;
  });
}

// Options without a value that only the renderer has; false when arg is none of them.
bool TakeRendererFlag(const std::string& arg, Options* options) {
  if (arg == "--labels")
    options->labels = LabelKind::kTime;
  else if (arg == "--header")
    options->header = true;
  else if (arg == "--recursive" || arg == "-r")
    options->recursive = true;
  else
    return false;
  return true;
}

std::string FileName(const std::string& path) {
  std::string trimmed = path;
  while (trimmed.size() > 1 && trimmed.back() == '/') trimmed.pop_back();
  const std::size_t slash = trimmed.find_last_of('/');
  return slash == std::string::npos ? trimmed : trimmed.substr(slash + 1);
}

}  // namespace

Status ParseColour(const std::string& option, const std::string& text, Colour* colour) {
  static const std::map<std::string, Colour> kNamed = {
      {"transparent", {0, 0, 0, 0}},   {"black", {0, 0, 0, 1}},         {"white", {1, 1, 1, 1}},
      {"gray", {0.5f, 0.5f, 0.5f, 1}}, {"grey", {0.5f, 0.5f, 0.5f, 1}}, {"red", {1, 0, 0, 1}},
      {"green", {0, 0.5f, 0, 1}},      {"blue", {0, 0, 1, 1}},          {"yellow", {1, 1, 0, 1}},
      {"cyan", {0, 1, 1, 1}},          {"magenta", {1, 0, 1, 1}},
  };
  const auto named = kNamed.find(Lower(text));
  if (named != kNamed.end()) {
    *colour = named->second;
    return Status::Ok();
  }
  const bool hex = text.size() > 1 && text[0] == '#' && (text.size() == 7 || text.size() == 9) &&
                   text.find_first_not_of("0123456789abcdefABCDEF", 1) == std::string::npos;
  if (!hex) {
    return Status::Error(
        option + ": \"" + text +
        "\" is not a colour (a name such as black, white, gray, or #RRGGBB or #RRGGBBAA)");
  }
  float channel[4] = {0, 0, 0, 1};
  for (std::size_t i = 0; 1 + 2 * i < text.size(); ++i) {
    channel[i] =
        static_cast<float>(std::strtol(text.substr(1 + 2 * i, 2).c_str(), nullptr, 16)) / 255.0f;
  }
  *colour = Colour{channel[0], channel[1], channel[2], channel[3]};
  return Status::Ok();
}

std::string OutputNameFor(const std::string& pattern, const std::string& input) {
  const std::string name = input.empty() ? "contact_sheet" : FileName(input);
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
  if (options.inputs.empty()) return options.has_range ? "contact_sheet.mkv" : "contact_sheet.png";
  return options.has_range ? "{stem}.sheet.mkv" : "{stem}.sheet.png";
}

Status ParseOptions(const std::vector<std::string>& args, Options* options) {
  using Handler = std::function<Status(const std::string&)>;
  std::map<std::string, Handler> valued = {
      {"-o",
       [&](const std::string& v) {
         options->output = v;
         return Status::Ok();
       }},
      {"--output",
       [&](const std::string& v) {
         options->output = v;
         return Status::Ok();
       }},
      {"--split",
       [&](const std::string& v) {
         long n = 0;
         Status s =
             ParseWhole("--split", v, velm::kSplitSpec.valid_min, velm::kSplitSpec.valid_max, &n);
         options->split = static_cast<A_long>(n);
         return s;
       }},
      {"--mode",
       [&](const std::string& v) {
         const std::string m = Lower(v);
         if (m == "normal")
           options->mode = velm::MODE_NORMAL;
         else if (m == "current")
           options->mode = velm::MODE_CURRENT;
         else
           return Status::Error("--mode: \"" + v + "\" is neither normal nor current");
         return Status::Ok();
       }},
      {"--start",
       [&](const std::string& v) { return ParsePercent("--start", v, &options->start); }},
      {"--end", [&](const std::string& v) { return ParsePercent("--end", v, &options->end); }},
      {"--per",
       [&](const std::string& v) {
         long n = 0;
         Status s = ParseWhole("--per", v, velm::kPerSpec.valid_min, velm::kPerSpec.valid_max, &n);
         options->per = static_cast<A_long>(n);
         return s;
       }},
      {"--time", [&](const std::string& v) { return ParseTime("--time", v, &options->time); }},
      {"--depth",
       [&](const std::string& v) {
         if (v != "8" && v != "16" && v != "32")
           return Status::Error("--depth: \"" + v + "\" is not 8, 16 or 32");
         options->depth_bits = std::atoi(v.c_str());
         return Status::Ok();
       }},
      {"--downsample",
       [&](const std::string& v) {
         long n = 0;
         Status s = ParseWhole("--downsample", v, 1, kMaxDownsample, &n);
         options->downsample = static_cast<int>(n);
         return s;
       }},
      {"--range", [&](const std::string& v) { return ParseRange(v, options); }},
      {"--fps",
       [&](const std::string& v) {
         return ParseNumber("--fps", v, 1.0, 1000.0, &options->sequence_rate);
       }},
      {"--plugin",
       [&](const std::string& v) {
         options->plugin = v;
         return Status::Ok();
       }},
      {"--memory",
       [&](const std::string& v) {
         Status s = ParseByteSize(v, &options->memory);
         return s.ok() ? s : Status::Error("--memory: \"" + v + "\" is not " + s.message());
       }},
      {"--png-level",
       [&](const std::string& v) {
         long n = 0;
         Status s = ParseWhole("--png-level", v, 0, 9, &n);
         options->png_level = static_cast<int>(n);
         return s;
       }},
  };
  AddRendererOptions(options, &valued);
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
    if (arg == "-h" || arg == "--help") {
      options->help = true;
      return Status::Ok();
    }
    if (arg == "--version") {
      options->version = true;
      return Status::Ok();
    }
    if (arg == "-y" || arg == "--overwrite") {
      options->overwrite = true;
      continue;
    }
    if (arg == "-q" || arg == "--quiet") {
      options->quiet = true;
      continue;
    }
    if (arg == "-v" || arg == "--verbose") {
      options->verbose = true;
      continue;
    }
    // --labels alone means time; --labels=frames or --labels frames picks the kind.
    const bool labels_with_value = arg == "--labels" && i + 1 < args.size() &&
                                   (Lower(args[i + 1]) == "time" || Lower(args[i + 1]) == "frames");
    if (!labels_with_value && TakeRendererFlag(arg, options)) continue;
    if (arg == "--skip-damaged") {
      options->skip_damaged = true;
      continue;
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
    auto it = valued.find(name);
    if (it == valued.end()) return Status::Error("unknown option " + name + " (see --help)");
    if (!has_value) {
      if (i + 1 >= args.size()) return Status::Error(name + " needs a value (see --help)");
      value = args[++i];
    }
    Status status = it->second(value);
    if (!status.ok()) return status;
  }
  options->output_given = !options->output.empty();
  if (!options->output_given) options->output = DefaultOutputPattern(*options);
  return DecideOutputKind(options);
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

std::string HelpText() {
  const std::string split_range =
      std::to_string(velm::kSplitSpec.valid_min) + "-" + std::to_string(velm::kSplitSpec.valid_max);
  const std::string per_range =
      std::to_string(velm::kPerSpec.valid_min) + ".." + std::to_string(velm::kPerSpec.valid_max);
  return "Usage: velmorandastine [INPUT...] [-o OUTPUT] [options]\n"
         "\n"
         "Renders the Velmorandastine contact sheet of a clip through the effect plug-in, loaded\n"
         "by a headless host exactly as After Effects loads it.\n"
         "\n"
         "INPUT   a video file (anything FFmpeg opens: mp4, mov, mkv, webm, ts, ...), an image\n"
         "        sequence pattern such as frames_%04d.png, or - for standard input (a pipe is\n"
         "        first kept whole in $TMPDIR). Without INPUT a built-in clip is used:\n"
         "        1280x720, 24 fps, 4 s, a moving pattern with each frame's number drawn large.\n"
         "OUTPUT  .png (8 bits per channel at --depth 8, else 16, with alpha; empty cells stay\n"
         "        transparent), .jpg (no alpha), .webp (8-bit, alpha kept), .exr (32-bit float\n"
         "        RGBA, premultiplied as EXR keeps it, ZIP-compressed), or with\n"
         "        --range a video: .mkv (FFV1, lossless, alpha kept) or .mp4/.mov (H.264, no "
         "alpha).\n"
         "        - writes the sheet to standard output (EXR at --depth 32, else PNG). Written\n"
         "        unnamed in the output's folder and put in place only when complete; never\n"
         "        over the input, even with -y.\n"
         "        Without -o: <INPUT name>.sheet.png in the current folder (the built-in clip:\n"
         "        contact_sheet.png; with --range .mkv).\n"
         "\n"
         "The effect's controls:\n"
         "  --split N          frames on the sheet, " +
         split_range + " (default " + std::to_string(kDefaultSplit) +
         ")\n"
         "  --mode M           normal: spread from --start to --end; current: from --time on,\n"
         "                     --per frames apart (default normal)\n"
         "  --start PCT        Normal mode's first frame, percent of the clip, 0-100 (default 0)\n"
         "  --end PCT          Normal mode's last frame, percent of the clip, 0-100 (default 100)\n"
         "  --per N            Current mode's step in frames, " +
         per_range +
         " (default 1)\n"
         "\n"
         "The host's settings:\n"
         "  --time T           the current time: seconds (1.5), a clock time (1:30, 0:01:30.5) "
         "or,\n"
         "                     with an f suffix, a frame number (36f); 0 up to the clip's last\n"
         "                     frame (default 0)\n"
         "  --range A-B        render a video of the sheet at every frame time from A up to, not\n"
         "                     including, B (same units as --time, e.g. 0-2 or 0f-48f)\n"
         "  --depth 8|16|32    the project's bits per channel; 32 is float (default 8)\n"
         "  --downsample N     render at 1/N resolution, 1-" +
         std::to_string(kMaxDownsample) +
         " (default 1)\n"
         "  --fps R            frame rate of an image sequence, 1-1000 (default 25)\n"
         "  --plugin PATH      the plug-in library (default: $VELMORANDASTINE_PLUGIN, else\n"
         "                     velmorandastine64.so beside this program or in "
         "../lib/velmorandastine/\n"
         "                     from its folder, else the one it was built with)\n"
         "\n"
         "What the renderer adds to the sheet (after the effect), and the still formats:\n"
         "  --labels [time|frames]\n"
         "                     each cell's time as H:MM:SS.mmm, or its frame number, in the "
         "cell's\n"
         "                     corner; left out below 90-pixel cells (default: no labels)\n"
         "  --header           a strip above the sheet: file name, duration, resolution, frame\n"
         "                     rate, codec and file size (default: none)\n"
         "  --background COLOR fills the transparent parts: a name (black, white, gray, ...) or\n"
         "                     #RRGGBB[AA] (default transparent; black for JPEG and H.264)\n"
         "  --quality Q        JPEG and WebP quality, 1-100 (default " +
         std::to_string(kDefaultQuality) +
         ")\n"
         "  --exr-compression C  none, rle, zip1 or zip16 (default zip16)\n"
         "\n"
         "Many inputs: give several INPUTs or folders; each gets its own sheet, named by OUTPUT "
         "as\n"
         "a pattern ({stem}: the input's name without extension, {name}: with it, {dir}: its "
         "folder;\n"
         "default {stem}.sheet.png in the current folder). A failed input is reported in one line "
         "and\n"
         "the others go on; the exit status is 1 if any failed. Two inputs with one output name "
         "are\n"
         "refused before any work.\n"
         "  -r, --recursive    walk folders into their subfolders (default: the folder's own "
         "files)\n"
         "  --jobs N           inputs rendered at once, 1-256 (default: the cores, as memory "
         "allows)\n"
         "\n"
         "  --memory SIZE      decoded frames held at once, e.g. 512M or 4G (default a quarter\n"
         "                     of the machine's memory, at least 1G)\n"
         "  --png-level N      PNG compression, 0 (none) to 9 (smallest, slowest); default 1\n"
         "\n"
         "  -y, --overwrite    replace OUTPUT if it exists (default: refuse)\n"
         "  --skip-damaged     a frame that fails to decode is replaced by the nearest earlier\n"
         "                     good frame, each replacement listed (default: stop, write nothing)\n"
         "  -q, --quiet        no progress bar and no summary\n"
         "  -v, --verbose      the summary also counts the frames fetched, taken and decoded, and\n"
         "                     the frames decoded beside those the plan needs\n"
         "  -h, --help         this text\n"
         "      --version      this program's, the effect's and the FFmpeg libraries' versions\n"
         "\n"
         "Frames outside the clip (Current mode before 0 or past the end) are transparent.\n"
         "Times come from the video's frame rate: every cell is the exact frame on screen at its\n"
         "time (a pause in the timestamps repeats the frame before it; a variable frame rate is\n"
         "laid on its average rate). Rotated video is turned upright and non-square pixels are\n"
         "widened to square ones, as a player shows them. A frame that fails to decode stops the\n"
         "run with its number, and nothing is written (unless --skip-damaged).\n"
         "Exit status: 0 done, 1 the render failed, 2 the command line is wrong.\n";
}

DecorationSettings DecorationsFor(const Options& options) {
  DecorationSettings s;
  s.labels = options.labels;
  s.header = options.header;
  s.has_background = options.has_background;
  s.background = options.background;
  s.flatten = options.output_kind == OutputKind::kJpeg;
  return s;
}

}  // namespace cli
