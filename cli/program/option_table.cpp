/*
 * Holds the command line as data: one table whose named rows carry an option's names, permitted
 * values, default, help and handler, and whose unnamed rows carry the paragraphs between them.
 * FindOption turns a typed word into its row; the row's handler then receives that same row back,
 * so limits, choices and the name in an error come from one place. ChoiceList words the choices
 * for both the errors and the help. Row order is the order of --help and largely that of the
 * manual page. No handler reads default_value: changing it alters the help, not what gets stored.
 */
#include "cli/program/option_table.h"

#include <cmath>
#include <cstdio>
#include <initializer_list>
#include <type_traits>
#include <utility>

#include "cli/dressing/header_template.h"
#include "cli/program/option_values.h"
#include "cli/scheduling/memory_budget.h"
#include "render/frame_plan.h"

namespace cli {
namespace {

// What an option takes: a time, a colour, any text, ...
ValueDomain Any(ValueKind kind) {
  // Only the kind is set; limits and choices stay as ValueDomain initialises them. A row built
  // directly on this should not use {range} or {choices} in its help, as it has given neither.
  ValueDomain d;
  d.kind = kind;
  return d;
}

// Serves switches and also the paragraph rows, which take no value either.
ValueDomain Flag() { return Any(ValueKind::kNone); }

// The two bounds serve twice: TakeWhole hands them to the parser and the help prints them for
// {range}, {min} and {max}, so the limit enforced and the limit described cannot drift apart.
ValueDomain WholeFrom(double min, double max) {
  ValueDomain d = Any(ValueKind::kWhole);
  d.min = min;
  d.max = max;
  return d;
}

// Keep the bounds whole even though the value may have a fraction: the help prints them through a
// cast to long, so a minimum of 0.5 would be shown as 0.
ValueDomain NumberFrom(double min, double max) {
  ValueDomain d = WholeFrom(min, max);
  d.kind = ValueKind::kNumber;
  return d;
}

// Aliases are accepted when typed but left out of the help and the errors. They must be the last
// entries: the five positions plus "center" with aliases = 1 give listed = 5, which hides only
// "center". More aliases than choices would wrap the unsigned subtraction to a huge count.
ValueDomain OneOf(std::vector<std::string> choices, std::size_t aliases = 0) {
  ValueDomain d = Any(ValueKind::kChoice);
  // The size has to be read before the next line moves the vector away.
  d.listed = choices.size() - aliases;
  d.choices = std::move(choices);
  return d;
}

// The handlers of the common kinds, for the field they fill.
template <auto Field>
Status SetFlag(const OptionDef&, const std::string&, Options* options) {
  // A switch can only be turned on, so giving it twice changes nothing. The value is ignored.
  options->*Field = true;
  return Status::Ok();
}

template <auto Field>
Status TakeText(const OptionDef&, const std::string& value, Options* options) {
  // Any text is taken as it stands, even an empty one; whether it makes sense as a path or pattern
  // is not checked here.
  options->*Field = value;
  return Status::Ok();
}

// Parses into a long first, so one handler serves fields of different integer types.
template <auto Field>
Status TakeWhole(const OptionDef& def, const std::string& value, Options* options) {
  long n = 0;
  // The limits are stored as doubles, hence the casts; WholeFrom rows give whole numbers, so
  // nothing is lost.
  Status status = ParseWhole(def.name, value, static_cast<long>(def.values.min),
                             static_cast<long>(def.values.max), &n);
  using Type = std::remove_reference_t<decltype(options->*Field)>;
  // The field is written only on success. The cast itself checks nothing, so a row's limits must
  // fit the type of the field it fills.
  if (status.ok()) options->*Field = static_cast<Type>(n);
  return status;
}

// Unlike TakeWhole there is no conversion in between: the parser writes straight into the field,
// so the field must have the type ParseNumber writes.
template <auto Field>
Status TakeNumber(const OptionDef& def, const std::string& value, Options* options) {
  return ParseNumber(def.name, value, def.values.min, def.values.max, &(options->*Field));
}

// A percent of the clip, rounded to the nearest 16.16 value: truncation would put 33.3% of a
// 1001-frame clip on frame 332 rather than 333.
template <auto Field>
Status TakePercent(const OptionDef& def, const std::string& value, Options* options) {
  // Parsed into a local, because the field holds 16.16 fixed point and must not receive the
  // percent as typed.
  double percent = 0;
  Status status = ParseNumber(def.name, value, def.values.min, def.values.max, &percent);
  // 33.3 x 65536 is 2182348.8, stored as 2182349; cutting it to 2182348 would fall just short of
  // 33.3%. The largest value, 100%, is 6553600 and fits easily in 32 bits.
  if (status.ok()) options->*Field = static_cast<PF_Fixed>(std::lround(percent * velm::kFixedOne));
  return status;
}

// No limits are passed, as a time row has none: the upper bound named in the help is the clip's
// last frame, which depends on the input.
template <auto Field>
Status TakeTime(const OptionDef& def, const std::string& value, Options* options) {
  return ParseTime(def.name, value, &(options->*Field));
}

// values[i] for the i-th of def's choices.
template <typename T>
Status TakeChoice(const OptionDef& def, const std::string& value, std::initializer_list<T> values,
                  T* field) {
  // Choice and value are matched by position alone, so the list passed in must follow the order of
  // the row's choices, with an entry for each alias too.
  std::size_t index = 0;
  // The second test covers a list shorter than the choices: the extra word is refused like an
  // unknown one instead of reading past the end of the list.
  if (!FindChoice(def, value, &index) || index >= values.size()) {
    // The wording depends on how many choices are listed. With two: --mode: "fast" is neither
    // normal nor current. With three: --depth: "12" is not 8, 16 or 32. The field keeps its former
    // value.
    const ValueDomain& d = def.values;
    const std::string expected =
        d.listed == 2 ? "neither " + d.choices[0] + " nor " + d.choices[1] : "not " + ChoiceList(d);
    return Status::Error(def.name + ": \"" + value + "\" is " + expected);
  }
  *field = values.begin()[index];
  return Status::Ok();
}

// A default as one would type it: 6, 0.3.
std::string NumberText(double value) {
  // %g drops trailing zeros, where std::to_string would turn 6 into 6.000000. It keeps six
  // significant digits, which is enough for a default shown in the help.
  char text[32];
  std::snprintf(text, sizeof text, "%g", value);
  return text;
}

// The header's fields for the help, a few a line: "{name} file name, {path} as given, ...".
std::string HeaderFieldHelp() {
  // Built from the same field list the header template offers, so a new field appears in the help
  // without a change here.
  std::string help, line;
  for (const HeaderField& f : HeaderFields()) {
    const std::string item = std::string("{") + f.name + "} " + f.meaning;
    // The limit leaves out the ", " between items: 40 + 24 characters still share a line, which
    // comes to 66. The test for an empty line keeps an item that is too long by itself from
    // putting out a blank line first.
    if (!line.empty() && line.size() + item.size() > 64) {
      help += line + ",\n";
      line.clear();
    }
    line += (line.empty() ? "" : ", ") + item;
  }
  // The last line gets neither comma nor newline; the --header-template row adds the newline
  // before its default.
  return help + line;
}

// Text of the help between options: a heading, a paragraph, or an empty line.
OptionDef Text(std::string text) { return {"", 0, "", Flag(), "", std::move(text), nullptr, 0}; }
// The flag makes the manual page skip this paragraph, since it has an exit status section of its
// own; --help prints the text like any other.
OptionDef HelpOnlyText(std::string text) {
  OptionDef def = Text(std::move(text));
  def.flags = kHelpOnly;
  return def;
}

}  // namespace

// Joins the listed choices as a sentence would: "normal or current", "8, 16 or 32". A single
// choice stands alone, and none gives an empty string.
std::string ChoiceList(const ValueDomain& values) {
  std::string list;
  // Stops at listed rather than at the size of choices, which is what keeps aliases out of the
  // text.
  for (std::size_t i = 0; i < values.listed; ++i) {
    if (i > 0) list += i + 1 == values.listed ? " or " : ", ";
    list += values.choices[i];
  }
  return list;
}

// Searches the aliases as well as the listed choices and returns the position TakeChoice uses. On
// no match index is left untouched, so callers must test the result first.
bool FindChoice(const OptionDef& def, const std::string& text, std::size_t* index) {
  const std::vector<std::string>& choices = def.values.choices;
  for (std::size_t i = 0; i < choices.size(); ++i) {
    // Only the typed text is lowered, so the choices in the table must be written in lower case or
    // they could never match.
    if (Lower(text) == choices[i]) {
      *index = i;
      return true;
    }
  }
  return false;
}

// Returns the row for a whole word such as --output or -o, or null when there is none. The match
// is exact: no abbreviations, no -rq for two switches, and no value joined on as in --split=9. The
// pointer leads into the table itself and is not the caller's to free.
const OptionDef* FindOption(const std::string& arg) {
  for (const OptionDef& def : OptionTable()) {
    // Without this an empty argument would equal the empty name of the first paragraph row, and
    // the caller would get a row whose handler is null.
    if (def.name.empty()) continue;
    if (arg == def.name || (def.short_name != 0 && arg == std::string{'-', def.short_name}))
      return &def;
  }
  return nullptr;
}

namespace {

// A value that also says the option was given: flag set when it parsed.
Status Marked(Status parsed, bool* flag) {
  // The parse has already run by the time this is entered, as it is the argument. A failed parse
  // leaves the flag as it was, so an earlier success still counts.
  if (parsed.ok()) *flag = true;
  return parsed;
}

// In the order --help lists them.
const std::vector<OptionDef> kTable = {
    Text("Usage: velmorandastine [INPUT...] [-o OUTPUT] [options]\n"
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
         "        .vtt or .bif writes a seek preview instead (see Seek previews below).\n"
         "        Without -o: <INPUT name>.sheet.png in the current folder (the built-in clip:\n"
         "        contact_sheet.png; with --range .mkv).\n"
         "\n"
         "The effect's controls:"),
    {"--split", 0, "N", WholeFrom(velm::kSplitSpec.valid_min, velm::kSplitSpec.valid_max),
     std::to_string(kDefaultSplit), "frames on the sheet, {range} (default {default})",
     [](const OptionDef& def, const std::string& v, Options* o) {
       // The number alone cannot tell a typed default from no option at all, and the difference
       // matters: with --scenes or --interval a given --split becomes the most cells allowed.
       return Marked(TakeWhole<&Options::split>(def, v, o), &o->split_given);
     },
     0},
    {"--mode", 0, "M", OneOf({"normal", "current"}), "normal",
     "normal: spread from --start to --end; current: from --time on,\n"
     "--per frames apart (default {default})",
     [](const OptionDef& def, const std::string& v, Options* o) {
       // T is named so that the mode constants are converted to the field's type instead of taking
       // part in deducing it.
       return TakeChoice<A_long>(def, v, {velm::MODE_NORMAL, velm::MODE_CURRENT}, &o->mode);
     },
     0},
    {"--start", 0, "PCT", NumberFrom(0, 100), std::to_string(velm::kStartDefault / velm::kFixedOne),
     "Normal mode's first frame, percent of the clip, {range} (default {default})",
     &TakePercent<&Options::start>, 0},
    {"--end", 0, "PCT", NumberFrom(0, 100), std::to_string(velm::kEndDefault / velm::kFixedOne),
     "Normal mode's last frame, percent of the clip, {range} (default {default})",
     &TakePercent<&Options::end>, 0},
    {"--per", 0, "N", WholeFrom(velm::kPerSpec.valid_min, velm::kPerSpec.valid_max),
     std::to_string(velm::kPerSpec.dephault),
     "Current mode's step in frames, {range} (default {default})", &TakeWhole<&Options::per>, 0},
    Text("\nThe host's settings:"),
    {"--time", 0, "T", Any(ValueKind::kTime), "0",
     "the current time: seconds (1.5), a clock time (1:30, 0:01:30.5) or,\n"
     "with an f suffix, a frame number (36f); 0 up to the clip's last\n"
     "frame (default {default})",
     &TakeTime<&Options::time>, 0},
    {"--range", 0, "A-B", Any(ValueKind::kTimeRange), "",
     "render a video of the sheet at every frame time from A up to, not\n"
     "including, B (same units as --time, e.g. 0-2 or 0f-48f)",
     [](const OptionDef& def, const std::string& v, Options* o) {
       // One value fills two fields, which the single-field templates cannot do; the flag is set
       // only when the range as a whole has parsed.
       return Marked(ParseTimeRange(def.name, v, &o->range_begin, &o->range_end), &o->has_range);
     },
     0},
    {"--depth", 0, "8|16|32", OneOf({"8", "16", "32"}), "8",
     "the project's bits per channel; 32 is float (default {default})",
     [](const OptionDef& def, const std::string& v, Options* o) {
       // The depth is matched as text, not as a number: "16" is choice 1 and stores 16, while
       // "016" is refused.
       return TakeChoice(def, v, {8, 16, 32}, &o->depth_bits);
     },
     0},
    {"--hdr", 0, "M", OneOf({"tonemap", "keep"}), "tonemap",
     "HDR video (PQ, HLG): tonemap maps it to SDR, reference white (203\n"
     "nits) to SDR white; keep leaves it HDR: a 16-bit PNG tagged BT.2020\n"
     "PQ or HLG (--depth 16), or a linear-light EXR (--depth 32)\n"
     "(default {default})",
     [](const OptionDef& def, const std::string& v, Options* o) {
       // A plain pointer is passed because this field lies inside o->colour, which a pointer to a
       // member of Options, as SetFlag takes, cannot reach.
       return TakeChoice(def, v, {HdrHandling::kToneMap, HdrHandling::kKeep}, &o->colour.hdr);
     },
     0},
    {"--deinterlace", 0, "M", OneOf({"auto", "on", "off"}), "auto",
     "interlaced video, one frame out for each frame in: auto for frames\n"
     "flagged interlaced, on for every frame, off for none (default {default})",
     [](const OptionDef& def, const std::string& v, Options* o) {
       // The order auto, on, off must stay that of the choices above; swapping two entries would
       // still compile and silently exchange their meanings.
       return TakeChoice(def, v, {Deinterlacing::kAuto, Deinterlacing::kOn, Deinterlacing::kOff},
                         &o->colour.deinterlace);
     },
     0},
    {"--downsample", 0, "N", WholeFrom(1, kMaxDownsample), "1",
     "render at 1/N resolution, {range} (default {default})", &TakeWhole<&Options::downsample>, 0},
    // Without --fps FFmpeg reads an image sequence at 25 frames a second.
    {"--fps", 0, "R", NumberFrom(1, 1000), "25",
     "frame rate of an image sequence, {range} (default {default})",
     &TakeNumber<&Options::sequence_rate>, 0},
    {"--plugin", 0, "PATH", Any(ValueKind::kText), "",
     "the plug-in library (default: $VELMORANDASTINE_PLUGIN, else\n"
     "velmorandastine64.so beside this program or in ../lib/velmorandastine/\n"
     "from its folder, else the one it was built with)",
     &TakeText<&Options::plugin>, 0},
    Text("\nWhat the renderer adds to the sheet (after the effect), and the still formats:"),
    {"--labels", 0, "[time|frames]", OneOf({"time", "frames"}), "",
     "each cell's time as H:MM:SS.mmm, or its frame number, in the cell's\n"
     "corner; left out below 90-pixel cells (default: no labels)",
     [](const OptionDef& def, const std::string& v, Options* o) {
       // The row lets the value be left out, but this handler has no bare form: an empty value
       // matches neither word and is refused, so a caller handling a plain --labels has to pass
       // one of the two.
       return TakeChoice(def, v, {LabelKind::kTime, LabelKind::kFrames}, &o->labels);
     },
     kValueOptional},
    {"--header", 0, "", Flag(), "",
     "a strip above the sheet: file name, duration, resolution, frame\n"
     "rate, codec and file size (default: none)",
     &SetFlag<&Options::header>, 0},
    {"--header-template", 0, "TEXT", Any(ValueKind::kText), "",
     "the header's text (and --header): fields in braces, {{ and }} for\n"
     "a brace, a new line at \\n; the fields:\n" +
         HeaderFieldHelp() + "\n(default: \"{name}\\n{facts}\")",
     [](const OptionDef& def, const std::string& v, Options* o) {
       // A template that parses also switches the header on, so --header need not be given with
       // it; one that fails leaves the switch alone.
       return Marked(ParseHeaderTemplate(def.name, v, &o->header_template), &o->header);
     },
     0},
    {"--label-position", 0, "P",
     OneOf({"bottom-right", "bottom-left", "top-left", "top-right", "centre", "center"}, 1),
     "bottom-right", "where in its cell a label sits:\n{choices}\n(default {default})",
     [](const OptionDef& def, const std::string& v, Options* o) {
       // Six values for five positions: the last repeats kCentre for the alias "center". Without
       // it the index check in TakeChoice would refuse that spelling.
       return TakeChoice(
           def, v,
           {LabelPosition::kBottomRight, LabelPosition::kBottomLeft, LabelPosition::kTopLeft,
            LabelPosition::kTopRight, LabelPosition::kCentre, LabelPosition::kCentre},
           &o->label_position);
     },
     0},
    {"--label-size", 0, "SIZE", Any(ValueKind::kText), "",
     "the labels' text: pixels (24 or 24px) or a fraction of the cell's\n"
     "smaller side below 1 (0.1); at most half the cell (default: an\n"
     "eighth of the smaller side, 11 to 40 pixels)",
     [](const OptionDef& def, const std::string& v, Options* o) {
       // The row is plain text because the value may be pixels or a fraction, which a single
       // numeric range could not describe.
       return ParseLabelSize(def.name, v, &o->label_size);
     },
     0},
    {"--frames", 0, "DIR", Any(ValueKind::kText), "",
     "also save each cell's frame at the clip's full size (also with\n"
     "--downsample) in DIR (made if missing; {stem}, {name}, {dir} as for\n"
     "OUTPUT) as\n"
     "STEM.cell-NN.H-MM-SS.mmm.png (the sheet's format for JPEG, WebP, EXR)",
     &TakeText<&Options::frames_folder>, 0},
    {"--background", 0, "COLOR", Any(ValueKind::kColour), "transparent",
     "fills the transparent parts: a name (black, white, gray, ...) or\n"
     "#RRGGBB[AA] (default {default}; black for JPEG and H.264)",
     [](const OptionDef& def, const std::string& v, Options* o) {
       // The flag keeps a chosen background apart from the default, which differs by output:
       // transparent in general, black for JPEG and H.264.
       return Marked(ParseColour(def.name, v, &o->background), &o->has_background);
     },
     0},
    {"--quality", 0, "Q", WholeFrom(1, 100), std::to_string(kDefaultQuality),
     "JPEG and WebP quality, {range} (default {default})", &TakeWhole<&Options::quality>, 0},
    // "zip" is taken for zip16, as the EXR library names it.
    {"--exr-compression", 0, "C", OneOf({"none", "rle", "zip1", "zip16", "zip"}, 1), "zip16",
     "{choices} (default {default})",
     [](const OptionDef& def, const std::string& v, Options* o) {
       // "zip" is the fifth choice and shares its value with zip16. As an alias it stays out of
       // the message, which offers none, rle, zip1 or zip16.
       return TakeChoice(def, v,
                         {ExrCompression::kNone, ExrCompression::kRle, ExrCompression::kZip1,
                          ExrCompression::kZip16, ExrCompression::kZip16},
                         &o->exr_compression);
     },
     0},
    Text("\nSeek previews: -o NAME.vtt writes a WebVTT file and sprite sheets beside it\n"
         "(NAME-001.jpg, ...), one cue per --interval from the clip's start to its end, each\n"
         "pointing at its thumbnail (NAME-001.jpg#xywh=x,y,w,h); -o NAME.bif writes the same\n"
         "thumbnails as one Roku BIF file of JPEGs (at --quality). Each thumbnail is the exact\n"
         "frame on screen at its cue's start; each sprite is a contact sheet the effect draws."),
    {"--interval", 0, "T", Any(ValueKind::kTime), "10",
     "time between thumbnails: seconds (0.5) or a clock time (1:00),\n"
     "whole milliseconds (default {default}); for a contact sheet, a cell\n"
     "every T from --start to --end, as many as that takes (--split is\n"
     "then the most allowed; default: the effect's own spacing)",
     [](const OptionDef& def, const std::string& v, Options* o) {
       // Stored in whole milliseconds. The default of 10 in this row describes seek previews; a
       // contact sheet without the option keeps the effect's own spacing.
       return ParseInterval(def.name, v, &o->interval_ms);
     },
     0},
    {"--thumb-width", 0, "PIXELS", WholeFrom(16, 1024), "320",
     "each thumbnail's width, {range}; its height follows the picture as\n"
     "a player shows it (default {default})",
     &TakeWhole<&Options::thumb_width>, 0},
    {"--tile", 0, "COLSxROWS", Any(ValueKind::kText), "10x10",
     "thumbnails to a sprite sheet, each side 1 to 10; the last sheet\n"
     "holds only the rows it fills, or in one row only its thumbnails\n"
     "(default {default})",
     [](const OptionDef& def, const std::string& v, Options* o) {
       // The limit on each side comes from the effect's largest grid, because the effect draws
       // each sprite sheet. The "1 to 10" in the help is typed by hand and has to be changed with
       // it.
       return ParseTile(def.name, v, velm::GridSide(velm::kSplitSpec.valid_max), &o->tile_columns,
                        &o->tile_rows);
     },
     0},
    {"--format", 0, "F", OneOf({"jpg", "png", "webp", "jpeg"}, 1), "jpg",
     "the sprite sheets' format, {choices}; JPEG and WebP at --quality\n"
     "(default {default})",
     [](const OptionDef& def, const std::string& v, Options* o) {
       // The fourth entry answers the alias "jpeg" with the same kind as "jpg"; the help and the
       // errors offer only jpg, png or webp.
       return TakeChoice(
           def, v, {OutputKind::kJpeg, OutputKind::kPng, OutputKind::kWebp, OutputKind::kJpeg},
           &o->sprite_kind);
     },
     0},
    Text("\nMany inputs: give several INPUTs or folders; each gets its own sheet, named by OUTPUT "
         "as\n"
         "a pattern ({stem}: the input's name without extension, {name}: with it, {dir}: its "
         "folder;\n"
         "default {stem}.sheet.png in the current folder). A failed input is reported in one line "
         "and\n"
         "the others go on; the exit status is 1 if any failed. Two inputs with one output name "
         "are\n"
         "refused before any work."),
    {"--recursive", 'r', "", Flag(), "",
     "walk folders into their subfolders (default: the folder's own files)",
     &SetFlag<&Options::recursive>, 0},
    {"--jobs", 0, "N", WholeFrom(1, 256), "",
     "inputs rendered at once, {range} (default: the cores, as memory allows)",
     &TakeWhole<&Options::jobs>, 0},
    {"--from", 0, "FILE", Any(ValueKind::kText), "",
     "more inputs, one path or URL a line, from FILE (- for standard input)",
     &TakeText<&Options::from_file>, 0},
    {"--shard", 0, "I/N", Any(ValueKind::kText), "",
     "render only shard I of N (I from 0): every N-th input of the whole\n"
     "batch's sorted list, the same on every machine (default: all)",
     [](const OptionDef& def, const std::string& v, Options* o) {
       // Index and count come from one value and are parsed together, so the parser can judge one
       // against the other.
       return ParseShard(def.name, v, &o->shard_index, &o->shard_count);
     },
     0},
    {"--skip-existing", 0, "", Flag(), "",
     "an input whose output exists is skipped (outputs appear only when\n"
     "complete), reported as skipped and not failed (default: it fails)",
     &SetFlag<&Options::skip_existing>, 0},
    {"--report", 0, "FILE", Any(ValueKind::kText), "",
     "append one JSON line per input to FILE as it finishes (several\n"
     "shards may share one FILE)",
     &TakeText<&Options::report_path>, 0},
    Text(""),
    {"--memory", 0, "SIZE", Any(ValueKind::kByteSize), "",
     "decoded frames held at once, e.g. 512M or 4G (default a quarter\n"
     "of the machine's memory, at least 1G)",
     [](const OptionDef& def, const std::string& v, Options* o) {
       // This parser is not given the option's name, unlike the others, so the error is put
       // together here.
       Status status = ParseByteSize(v, &o->memory);
       // The parser's message has to read on after "is not", as a phrase for what was expected; a
       // full sentence there would garble the error.
       return status.ok() ? status
                          : Status::Error(def.name + ": \"" + v + "\" is not " + status.message());
     },
     0},
    {"--png-level", 0, "N", WholeFrom(0, 9), std::to_string(kPngFast),
     "PNG compression, {min} (none) to {max} (smallest, slowest); default {default}",
     &TakeWhole<&Options::png_level>, 0},
    Text(""),
    {"--output", 'o', "OUTPUT", Any(ValueKind::kText), "",
     "the file or file name pattern to write (see OUTPUT above)", &TakeText<&Options::output>, 0},
    {"--overwrite", 'y', "", Flag(), "", "replace OUTPUT if it exists (default: refuse)",
     &SetFlag<&Options::overwrite>, 0},
    {"--skip-damaged", 0, "", Flag(), "",
     "a frame that fails to decode is replaced by the nearest earlier\n"
     "good frame (the next one when none comes before), each replacement\n"
     "listed (default: stop, write nothing)",
     &SetFlag<&Options::skip_damaged>, 0},
    Text("\nFrames worth looking at (labels then say the time of the frame shown):"),
    {"--skip-blank", 0, "", Flag(), "",
     "a blank planned frame (black, white, one flat colour) shows the\n"
     "nearest frame that is not, within half the spacing of the cells",
     &SetFlag<&Options::skip_blank>, 0},
    {"--blank-level", 0, "L", NumberFrom(0, 255), NumberText(kDefaultBlankLevel),
     "the luma spread (its standard deviation) below which a frame is\n"
     "blank, {range} (default {default})",
     &TakeNumber<&Options::blank_level>, 0},
    {"--skip-blurry", 0, "", Flag(), "",
     "a planned frame much less sharp than those beside it shows the\n"
     "sharpest of them (a few frames either side)",
     &SetFlag<&Options::skip_blurry>, 0},
    {"--scenes", 0, "", Flag(), "",
     "one cell per shot, each a frame from its middle; --split is then\n"
     "the most cells (default every shot, at most 100)",
     &SetFlag<&Options::scenes>, 0},
    {"--scene-threshold", 0, "S", NumberFrom(0, 1), NumberText(kDefaultSceneThreshold),
     "the frame-difference score that starts a new shot, {range}\n"
     "(default {default})",
     &TakeNumber<&Options::scene_threshold>, 0},
    {"--fast", 0, "", Flag(), "",
     "each cell shows the keyframe nearest its time, decoding no chain\n"
     "of frames: quick, times not exact",
     &SetFlag<&Options::fast>, 0},
    Text(""),
    {"--quiet", 'q', "", Flag(), "", "no progress bar and no summary", &SetFlag<&Options::quiet>,
     0},
    {"--verbose", 'v', "", Flag(), "",
     "the summary also counts the frames fetched, taken and decoded, and\n"
     "the frames decoded beside those the plan needs",
     &SetFlag<&Options::verbose>, 0},
    {"--help", 'h', "", Flag(), "", "this text", &SetFlag<&Options::help>, kEndsCommandLine},
    {"--version", 0, "", Flag(), "",
     "this program's, the effect's and the FFmpeg libraries' versions", &SetFlag<&Options::version>,
     kEndsCommandLine | kLongUnderShort},
    Text("\nFrames outside the clip (Current mode before 0 or past the end) are transparent.\n"
         "Times come from the video's frame rate: every cell is the exact frame on screen at its\n"
         "time (a pause in the timestamps repeats the frame before it; a variable frame rate is\n"
         "laid on its average rate). Rotated video is turned upright and non-square pixels are\n"
         "widened to square ones, as a player shows them. A frame that fails to decode stops the\n"
         "run with its number, and nothing is written (unless --skip-damaged)."),
    HelpOnlyText(
        "Exit status: 0 every input done (or skipped); 1 a render failed for another reason;\n"
        "2 the command line is wrong; 3 an input can never succeed (missing, unreadable, not\n"
        "video, damaged); 4 worth a retry (out of memory, an I/O or network error). A batch\n"
        "exits with the most serious of its inputs' codes: 2, then 4, 1 and 3."),
};

}  // namespace

// The table is filled during static initialisation and is constant afterwards, so references and
// row pointers stay valid while the program runs. A static initialiser in another source file must
// not call this, since the table may not be built by then.
const std::vector<OptionDef>& OptionTable() { return kTable; }

}  // namespace cli
