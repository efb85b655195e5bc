/*
 * Finds an option that was typed but that the rest of the command line leaves without effect, and
 * turns the first one into an error. Two tables drive it: one tests options against the output,
 * the other against the option they tune. Each row pairs a name with a test on Options, and a row
 * fails when its name is in options.given while its test is false. The first table's tests read
 * output_kind, so that has to be decided beforehand, as ParseOptions does.
 */
#include "cli/program/option_use.h"

#include <algorithm>

namespace cli {
namespace {

// The still format the sheets (or a seek preview's thumbnails) are encoded in; kVideo for a
// --range video.
OutputKind ImageKind(const Options& options) {
  // A .bif output therefore accepts --quality and refuses --png-level.
  if (options.output_kind == OutputKind::kBif) return OutputKind::kJpeg;
  // With sprite_kind at kPng, a .vtt output accepts --png-level and refuses --quality.
  if (options.output_kind == OutputKind::kVtt) return options.sprite_kind;
  return options.output_kind;
}

bool Lossy(const Options& o) {
  return ImageKind(o) == OutputKind::kJpeg || ImageKind(o) == OutputKind::kWebp;
}
bool Png(const Options& o) { return ImageKind(o) == OutputKind::kPng; }
bool Exr(const Options& o) { return ImageKind(o) == OutputKind::kExr; }
bool Preview(const Options& o) { return IsSeekPreview(o); }
bool Sprites(const Options& o) { return o.output_kind == OutputKind::kVtt; }

// Each option that only some outputs use, the outputs that use it, and what to say.
struct OptionUse {
  const char* name;
  bool (*used)(const Options&);
  const char* for_what;
};

// Names are spelled as in OptionDef::name, which is what options.given holds even when the short
// form was typed. Each phrase follows the name in the message, so it starts with a verb.
constexpr OptionUse kUses[] = {
    {"--quality", Lossy, "sets the quality of JPEG and WebP output"},
    {"--png-level", Png, "sets the compression of PNG output"},
    {"--exr-compression", Exr, "sets the compression of EXR output"},
    {"--thumb-width", Preview, "sizes a seek preview's thumbnails (-o NAME.vtt or NAME.bif)"},
    {"--tile", Preview, "lays out a seek preview's thumbnails (-o NAME.vtt or NAME.bif)"},
    {"--format", Sprites, "chooses the format of a WebVTT seek preview's sprites (-o NAME.vtt)"},
};

bool Labelled(const Options& o) { return o.labels != LabelKind::kNone; }
bool Scenes(const Options& o) { return o.scenes; }
bool SkipsBlank(const Options& o) { return o.skip_blank; }

// Options that only tune another option, and that option: without it they change nothing.
struct OptionTuning {
  const char* name;
  bool (*used)(const Options&);
  const char* for_what;
  const char* needs;
};

// The tests read the value the tuned option ended with, not whether it was typed: while labels is
// kNone, --label-size is refused.
constexpr OptionTuning kTunings[] = {
    {"--label-position", Labelled, "places the cells' labels", "--labels"},
    {"--label-size", Labelled, "sizes the cells' labels", "--labels"},
    {"--scene-threshold", Scenes, "sets how much frames must differ to be a cut", "--scenes"},
    {"--blank-level", SkipsBlank, "sets how flat a frame must be to be blank", "--skip-blank"},
};

bool Given(const Options& options, const char* name) {
  return std::find(options.given.begin(), options.given.end(), name) != options.given.end();
}

// The output as the message names it: "the PNG output s.png".
std::string OutputText(const Options& o) {
  const char* kind = "";
  switch (o.output_kind) {
    case OutputKind::kPng: kind = "PNG "; break;
    case OutputKind::kExr: kind = "EXR "; break;
    case OutputKind::kJpeg: kind = "JPEG "; break;
    case OutputKind::kWebp: kind = "WebP "; break;
    case OutputKind::kVideo: kind = "video "; break;
    case OutputKind::kVtt: kind = "WebVTT "; break;
    case OutputKind::kBif: kind = "BIF "; break;
  }
  // For "-" this gives, for example, "the PNG output on standard output".
  std::string text = std::string("the ") + kind + "output " +
                     (o.output == "-" ? std::string("on standard output") : o.output);
  if (o.output_kind == OutputKind::kVtt) {
    const char* sprites = o.sprite_kind == OutputKind::kPng    ? "PNG"
                          : o.sprite_kind == OutputKind::kWebp ? "WebP"
                                                               : "JPEG";
    text += std::string(" with ") + sprites + " sprites";
  }
  return text;
}

}  // namespace

Status RefuseUnusedOptions(const Options& options) {
  // The output is checked before the tunings: given --quality and --label-size for s.png with
  // labels at kNone, the message is about --quality.
  for (const OptionUse& use : kUses) {
    if (Given(options, use.name) && !use.used(options)) {
      return Status::Error(std::string(use.name) + " " + use.for_what + "; it does nothing for " +
                           OutputText(options) + ", so leave it out");
    }
  }
  for (const OptionTuning& tuning : kTunings) {
    if (Given(options, tuning.name) && !tuning.used(options)) {
      return Status::Error(std::string(tuning.name) + " " + tuning.for_what +
                           "; it does nothing without " + tuning.needs + ", so give " +
                           tuning.needs + " or leave it out");
    }
  }
  return Status::Ok();
}

}  // namespace cli
