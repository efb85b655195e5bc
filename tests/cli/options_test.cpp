// The command line: every option's forms, ranges and defaults, and a clear word for each
// mistake.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>

#include "cli/program/options.h"
#include "cli/scheduling/memory_budget.h"
#include "render/controls.h"

namespace {

using cli::Options;

// Runs argument lists through cli::ParseOptions and checks the filled Options or the message in
// the Status. Parse starts each call from a fresh Options, so nothing carries over from one list
// to the next, and returns it even when parsing failed; the status tells whether its fields mean
// anything. Many tests are tables whose rows are parsed in a loop, and messages are mostly matched
// by a telling part rather than in full. Some tests follow parsed values further, into output
// naming, the render plan and the lookup of a frame by time.
Options Parse(std::vector<std::string> args, cli::Status* status) {
  Options o;
  *status = cli::ParseOptions(args, &o);
  return o;
}

TEST(ParseOptions, DefaultsAreTheEffectsExceptA4x4Sheet) {
  cli::Status s = cli::Status::Ok();
  const Options o = Parse({"-o", "sheet.png"}, &s);
  ASSERT_TRUE(s.ok()) << s.message();
  EXPECT_EQ(o.input, "");
  EXPECT_EQ(o.split, 16);
  EXPECT_EQ(o.mode, velm::MODE_NORMAL);
  EXPECT_EQ(o.start, 0);
  // 100 percent as 16.16 fixed point: 100 * 65536 = 6553600 = 0x640000. The start and end fields
  // hold this form, not the number typed.
  EXPECT_EQ(o.end, 0x640000);
  EXPECT_EQ(o.per, 1);
  EXPECT_EQ(o.depth_bits, 8);
  EXPECT_EQ(o.downsample, 1);
  EXPECT_FALSE(o.has_range);
  EXPECT_FALSE(o.overwrite);
  EXPECT_EQ(o.output_kind, cli::OutputKind::kPng);
}

// Values come both joined with = and as the next argument, mixed in one list, so a parser that
// takes one word too many or too few puts the later options out of step.
TEST(ParseOptions, EveryOptionInBothForms) {
  cli::Status s = cli::Status::Ok();
  const Options o = Parse({"clip.mp4",
                           "--output=out.exr",
                           "--split",
                           "100",
                           "--mode=current",
                           "--start",
                           "12.5",
                           "--end=50",
                           "--per",
                           "-1000",
                           "--time",
                           "36f",
                           "--depth",
                           "32",
                           "--downsample=4",
                           "--fps",
                           "30",
                           "--plugin",
                           "p.so",
                           "-y",
                           "--quiet"},
                          &s);
  ASSERT_TRUE(s.ok()) << s.message();
  EXPECT_EQ(o.input, "clip.mp4");
  EXPECT_EQ(o.output, "out.exr");
  // The kind follows from the extension of --output; no option names it here.
  EXPECT_EQ(o.output_kind, cli::OutputKind::kExr);
  EXPECT_EQ(o.split, 100);
  EXPECT_EQ(o.mode, velm::MODE_CURRENT);
  EXPECT_EQ(o.start, 0xC8000);  // 12.5 * 65536
  // 50 * 65536 = 3276800 = 0x320000.
  EXPECT_EQ(o.end, 0x320000);
  // -1000 stood as an argument of its own, so a leading dash does not turn the word after --per
  // into an option. It is also the lowest value allowed.
  EXPECT_EQ(o.per, -1000);
  // The trailing f makes 36f a frame number: in_frames is set and the count goes to frame, where a
  // plain number would go to seconds.
  EXPECT_TRUE(o.time.in_frames);
  EXPECT_EQ(o.time.frame, 36);
  EXPECT_EQ(o.depth_bits, 32);
  EXPECT_EQ(o.downsample, 4);
  EXPECT_DOUBLE_EQ(o.sequence_rate, 30.0);
  EXPECT_EQ(o.plugin, "p.so");
  EXPECT_TRUE(o.overwrite);
  EXPECT_TRUE(o.quiet);
}

// The same status is passed to every call, so each parse has to set it anew and leave nothing of
// the one before.
TEST(ParseOptions, RangesAndTimes) {
  cli::Status s = cli::Status::Ok();
  Options o = Parse({"-o", "a.mkv", "--range", "0.5-2", "--time", "1.25"}, &s);
  ASSERT_TRUE(s.ok()) << s.message();
  EXPECT_EQ(o.output_kind, cli::OutputKind::kVideo);
  EXPECT_FALSE(o.range_begin.in_frames);
  EXPECT_DOUBLE_EQ(o.range_begin.seconds, 0.5);
  EXPECT_DOUBLE_EQ(o.range_end.seconds, 2.0);
  EXPECT_DOUBLE_EQ(o.time.seconds, 1.25);
  o = Parse({"-o", "a.mp4", "--range=0f-48f"}, &s);
  ASSERT_TRUE(s.ok()) << s.message();
  EXPECT_EQ(o.range_begin.frame, 0);
  // The end is exclusive: 0f-48f stands for frames 0 to 47, and 48f-48f is refused further down as
  // holding no frame.
  EXPECT_EQ(o.range_end.frame, 48);
  o = Parse({"-o", "a.mkv", "--range", "1:00-1:30.5"}, &s);
  ASSERT_TRUE(s.ok()) << s.message();
  EXPECT_DOUBLE_EQ(o.range_begin.seconds, 60.0);
  // The dash parts the two times and each is read as a clock time by itself: 1:30.5 is 60 + 30.5 =
  // 90.5 seconds.
  EXPECT_DOUBLE_EQ(o.range_end.seconds, 90.5);
  // The order of a range in mixed units depends on the clip's rate, so it is left to the run.
  o = Parse({"-o", "a.mkv", "--range", "2-24f"}, &s);
  // At 24 frames a second 2 s is frame 48, past 24f, and the range would be empty; at 10 it is
  // frame 20 and four frames remain. The parser cannot tell, so it must accept both.
  EXPECT_TRUE(s.ok()) << s.message();
  // Standard output: PNG, or EXR for a float project; never a video.
  o = Parse({"-o", "-"}, &s);
  ASSERT_TRUE(s.ok()) << s.message();
  EXPECT_EQ(o.output_kind, cli::OutputKind::kPng);
  o = Parse({"-o", "-", "--depth", "32"}, &s);
  ASSERT_TRUE(s.ok()) << s.message();
  EXPECT_EQ(o.output_kind, cli::OutputKind::kExr);
  // It is --range that asks for a video here; the same -o - without it was taken as a PNG above.
  // The returned options are dropped, as only the message counts.
  Parse({"-o", "-", "--range", "0-1"}, &s);
  EXPECT_NE(s.message().find("cannot go to standard output"), std::string::npos) << s.message();
}

TEST(ParseOptions, ClockTimesHoldMinutesAndSecondsBelowSixty) {
  // MM:SS and HH:MM:SS, the seconds with a fraction; the leading part may be any size.
  const struct {
    const char* text;
    // The expected total in seconds: 1:02:03.5 is 3600 + 2 * 60 + 3.5 = 3723.5, and 90:00 is 90 *
    // 60 = 5400, since two parts are minutes and seconds. Parts need no leading zero, so 1:2:3
    // equals 1:02:03.
    double seconds;
  } good[] = {{"1:05", 65},          {"0:01.5", 1.5}, {"1:02:03", 3723},
              {"1:2:3", 3723},       {"1:30", 90},    {"01:30.25", 90.25},
              {"1:02:03.5", 3723.5}, {"0:00:00", 0},  {"0:59.999", 59.999},
              {"1:59:59", 7199},     {"90:00", 5400}, {"100:00:00", 360000}};
  for (const auto& c : good) {
    cli::Status s = cli::Status::Ok();
    const Options o = Parse({"-o", "a.png", "--time", c.text}, &s);
    // A failed ASSERT leaves the whole test, not just this row, so the rows after it go unchecked
    // until it is mended.
    ASSERT_TRUE(s.ok()) << c.text << ": " << s.message();
    EXPECT_FALSE(o.time.in_frames) << c.text;
    EXPECT_DOUBLE_EQ(o.time.seconds, c.seconds) << c.text;
  }
  // 60 and more seconds, or minutes under hours, is no clock time, fraction or not.
  for (const char* bad : {"1:60", "1:60.0", "0:60", "0:75", "1:2:60", "1:60:00", "0:59:60.5"}) {
    cli::Status s = cli::Status::Ok();
    Parse({"-o", "a.png", "--time", bad}, &s);
    // The whole message is compared here, so a change to its wording has to be made in this test
    // too; most other tables look for a part of it.
    EXPECT_EQ(s.message(), std::string("--time: \"") + bad +
                               "\" is not a time (seconds like 1.5, a clock time like 1:30 or "
                               "0:01:30.5, or a frame like 36f)");
  }
}

TEST(ParseOptions, PercentsRoundToTheNearest16Dot16Value) {
  // Worked out by hand: 33.3 * 65536 = 2182348.8, 66.6 * 65536 = 4364697.6,
  // 0.001 * 65536 = 65.536, 12.34 * 65536 = 808714.24.
  const struct {
    const char* percent;
    // The rows round both ways: 2182348.8 goes up to 2182349, while 808714.24 goes down to 808714.
    // Truncation would pass the last row but fail the first three.
    PF_Fixed fixed;
  } cases[] = {{"33.3", 2182349}, {"66.6", 4364698}, {"0.001", 66}, {"12.34", 808714}};
  for (const auto& c : cases) {
    cli::Status s = cli::Status::Ok();
    // The same text goes to both options, so start and end must be converted alike. Equal values
    // are accepted: the parser does not ask for the end to lie after the start.
    const Options o = Parse({"-o", "a.png", "--start", c.percent, "--end", c.percent}, &s);
    ASSERT_TRUE(s.ok()) << c.percent << ": " << s.message();
    EXPECT_EQ(o.start, c.fixed) << c.percent;
    EXPECT_EQ(o.end, c.fixed) << c.percent;
  }
  // So 33.3% of a 1001-frame clip (1000 frames from the first to the last) is frame 333; the
  // truncated 2182348 would make it 332.
  cli::Status s = cli::Status::Ok();
  velm::Controls controls;
  controls.split = 2;
  controls.start = Parse({"-o", "a.png", "--start", "33.3"}, &s).start;
  ASSERT_TRUE(s.ok()) << s.message();
  // 2182349 / 65536 is about 33.300003 percent, which over 1000 frames gives 333.00003, so frame
  // 333. 2182348 gives 332.99988, which falls short of 333 and loses a frame.
  EXPECT_EQ(velm::Plan(velm::PlanInputs(controls, 0, 1, 1001)).first_time, 333);
}

TEST(ParseOptions, MistakesAreNamed) {
  const struct {
    std::vector<std::string> args;
    // A part of the expected message. Rows that begin with the option's name also pin that the
    // message says which option is at fault.
    const char* says;
  } cases[] = {
      {{"-o", "x.png", "--split", "0"}, "--split: 0 is out of range (1 to 100)"},
      {{"-o", "x.png", "--split", "101"}, "out of range (1 to 100)"},
      {{"-o", "x.png", "--split", "4x"}, "--split: \"4x\" is not a whole number"},
      {{"-o", "x.png", "--split", ""}, "not a whole number"},
      {{"-o", "x.png", "--split"}, "--split needs a value"},
      {{"-o", "x.png", "--mode", "fast"}, "--mode: \"fast\" is neither normal nor current"},
      {{"-o", "x.png", "--start", "-1"}, "--start: -1 is out of range (0 to 100)"},
      {{"-o", "x.png", "--end", "100.5"}, "out of range (0 to 100)"},
      {{"-o", "x.png", "--end", "nan"}, "is not a number"},
      {{"-o", "x.png", "--per", "1001"}, "--per: 1001 is out of range (-1000 to 1000)"},
      {{"-o", "x.png", "--depth", "12"}, "--depth: \"12\" is not 8, 16 or 32"},
      {{"-o", "x.png", "--downsample", "0"}, "--downsample: 0 is out of range (1 to 16)"},
      {{"-o", "x.png", "--time", "soon"}, "--time: \"soon\" is not a time"},
      {{"-o", "x.png", "--time", "-1"}, "--time: -1 is out of range (0 to 10000000 seconds)"},
      {{"-o", "x.png", "--time", "1e30"}, "--time: 1e30 is out of range"},
      {{"-o", "x.png", "--time", "1e400"}, "--time: 1e400 is out of range"},
      {{"-o", "x.png", "--time", "-2f"}, "--time: -2f is out of range"},
      {{"-o", "x.png", "--time", "nan"}, "--time: \"nan\" is not a time"},
      {{"-o", "x.png", "--time", "inf"}, "--time: \"inf\" is not a time"},
      {{"-o", "x.png", "--time", "-inf"}, "--time: \"-inf\" is not a time"},
      {{"-o", "x.png", "--time", "1:75"}, "--time: \"1:75\" is not a time"},
      {{"-o", "x.png", "--time", "1:2:3:4"}, "is not a time"},
      {{"-o", "x.png", "--time", "1.5:30"}, "is not a time"},
      {{"-o", "x.mkv", "--range", "5-2"}, "--range: 5-2 holds no frame"},
      {{"-o", "x.mkv", "--range", "48f-48f"}, "--range: 48f-48f holds no frame"},
      {{"-o", "x.mkv", "--range", "1:00-0:59.5"}, "holds no frame"},
      {{"-o", "x.png", "--time", "3.5f"}, "is not a frame number"},
      {{"-o", "x.mkv", "--range", "2"}, "--range: \"2\" is not a range"},
      {{"-o", "x.mkv", "--range", "1-x"}, "--range: \"x\" is not a time"},
      {{"-o", "x.png", "--range", "0-1"}, "--range renders a video"},
      {{"-o", "x.mkv"}, "is a video; give --range"},
      {{"-o", "x.gif"}, "needs the extension .png, .jpg, .webp or .exr"},
      {{"-o", "x.jpg", "--range", "0-1"}, "--range renders a video"},
      {{"-o", "x.png", "--labels=sideways"}, "--labels: \"sideways\" is neither time nor frames"},
      {{"-o", "x.png", "--background", "#12345"}, "--background: \"#12345\" is not a colour"},
      {{"-o", "x.png", "--background", "mauve"}, "is not a colour"},
      {{"-o", "x.jpg", "--quality", "0"}, "--quality: 0 is out of range (1 to 100)"},
      {{"-o", "x.exr", "--exr-compression", "lzma"}, "is not none, rle, zip1 or zip16"},
      {{"-o", "x.png", "--jobs", "0"}, "--jobs: 0 is out of range"},
      {{"-o", "x.png", "--faster"}, "unknown option --faster"},
      {{"-o", "x.png", "--fps", "0"}, "--fps: 0 is out of range"},
      {{"-o", "x.png", "--scenes", "--interval", "2"}, "each choose the cells; give one of them"},
  };
  for (const auto& c : cases) {
    cli::Status s = cli::Status::Ok();
    Parse(c.args, &s);
    // EXPECT rather than ASSERT, so one wrong row does not hide the others.
    EXPECT_FALSE(s.ok()) << c.says;
    EXPECT_NE(s.message().find(c.says), std::string::npos) << "got: " << s.message();
  }
}

// Each option's entry in --help is checked in option_table_test.cpp.
TEST(ParseOptions, HelpWinsAndExplainsOutputPatterns) {
  cli::Status s = cli::Status::Ok();
  // No output and no input are given and the parse still succeeds. --help comes last, so it is
  // noticed after other options have been read.
  const Options o = Parse({"--split", "5", "--help"}, &s);
  ASSERT_TRUE(s.ok());
  EXPECT_TRUE(o.help);
  const std::string help = cli::HelpText();
  // These are looked for literally: the three fields that OutputNameFor fills in, and the ending
  // of a sheet named after its input.
  for (const char* expected : {"{stem}", "{name}", "{dir}", ".sheet.png"}) {
    EXPECT_NE(help.find(expected), std::string::npos) << expected;
  }
}

TEST(ParseOptions, TheRenderersOwnOptions) {
  cli::Status s = cli::Status::Ok();
  Options o = Parse({"a.mp4", "dir", "--labels", "--header", "-r", "--jobs=3", "-o", "s/{stem}.jpg",
                     "--quality", "75"},
                    &s);
  ASSERT_TRUE(s.ok()) << s.message();
  // Bare words are collected in order, wherever options stand around them; input is the first of
  // them.
  EXPECT_EQ(o.inputs, (std::vector<std::string>{"a.mp4", "dir"}));
  EXPECT_EQ(o.input, "a.mp4");
  // The word after --labels is --header, an option and not a value, so --labels stands alone and
  // means time.
  EXPECT_EQ(o.labels, cli::LabelKind::kTime);
  EXPECT_TRUE(o.header);
  EXPECT_TRUE(o.recursive);
  EXPECT_EQ(o.jobs, 3);
  EXPECT_EQ(o.output_kind, cli::OutputKind::kJpeg);
  EXPECT_EQ(o.quality, 75);
  EXPECT_FALSE(o.has_background);
  // --exr-compression was not given, so this is its default.
  EXPECT_EQ(o.exr_compression, cli::ExrCompression::kZip16);

  o = Parse({"--labels", "frames", "a.mp4", "--background=#FF800040", "--exr-compression", "RLE",
             "-o", "x.exr"},
            &s);
  ASSERT_TRUE(s.ok()) << s.message();
  EXPECT_EQ(o.labels, cli::LabelKind::kFrames);
  // "frames" was taken as the value of --labels and must not show up as an input as well.
  EXPECT_EQ(o.inputs, (std::vector<std::string>{"a.mp4"}));
  ASSERT_TRUE(o.has_background);
  EXPECT_FLOAT_EQ(o.background.red, 1.0f);
  // The colour is read as red, green, blue, alpha, two hex digits each, and scaled by 255:
  // #FF800040 gives 255, 128, 0 and 64, so green is 128 / 255.
  EXPECT_FLOAT_EQ(o.background.green, 128 / 255.0f);
  EXPECT_FLOAT_EQ(o.background.blue, 0.0f);
  EXPECT_FLOAT_EQ(o.background.alpha, 64 / 255.0f);
  // The value was typed as RLE: letter case does not matter here, nor in the colour name White
  // below.
  EXPECT_EQ(o.exr_compression, cli::ExrCompression::kRle);

  o = Parse({"--background", "White", "-o", "x.webp"}, &s);
  ASSERT_TRUE(s.ok()) << s.message();
  EXPECT_EQ(o.output_kind, cli::OutputKind::kWebp);
  EXPECT_FLOAT_EQ(o.background.blue, 1.0f);
  // A colour given by name has no alpha digits and comes out opaque.
  EXPECT_FLOAT_EQ(o.background.alpha, 1.0f);
}

// The default name takes the input's file name without its folder, drops only the last extension
// and adds .sheet, so clips/holiday.2024.mp4 becomes holiday.2024.sheet.png. --range changes the
// extension to .mkv, and standard input counts as "stdin".
TEST(ParseOptions, WithoutOutputTheSheetIsNamedAfterTheInput) {
  const struct {
    std::vector<std::string> args;
    const char* input;
    const char* output;
  } cases[] = {
      {{}, "", "contact_sheet.png"},
      {{"--range", "0-1"}, "", "contact_sheet.mkv"},
      {{"clips/holiday.2024.mp4"}, "clips/holiday.2024.mp4", "holiday.2024.sheet.png"},
      {{"/abs/clip.mov", "--range=0-1"}, "/abs/clip.mov", "clip.sheet.mkv"},
      {{"-"}, "-", "stdin.sheet.png"},
      {{"-", "--range", "0-1"}, "-", "stdin.sheet.mkv"},
  };
  for (const auto& c : cases) {
    cli::Status s = cli::Status::Ok();
    const Options o = Parse(c.args, &s);
    ASSERT_TRUE(s.ok()) << s.message();
    EXPECT_FALSE(o.output_given);
    // The default in o.output may still be a pattern, so it has to go through OutputNameFor with
    // the input before it is a file name.
    EXPECT_EQ(cli::OutputNameFor(o.output, o.input), c.output) << c.input;
  }
}

// Edge cases of the fields: {dir} is "." for an input without a folder and "/" for one at the
// root, hence "//x.png". A leading dot starts no extension, so the stem of .hidden is the whole
// name. A field may occur twice, an unknown one is left as typed, and "-" is called stdin.
TEST(OutputNameFor, FillsInStemNameAndFolder) {
  const struct {
    const char* pattern;
    const char* input;
    const char* output;
  } cases[] = {
      {"sheets/{stem}.jpg", "media/a.b.mp4", "sheets/a.b.jpg"},
      {"{dir}/{name}.png", "media/a.mp4", "media/a.mp4.png"},
      {"{dir}/{stem}-{stem}.png", "a.mp4", "./a-a.png"},
      {"{dir}/x.png", "/a.mp4", "//x.png"},
      {"plain.png", "media/a.mp4", "plain.png"},
      {"{stem}.png", ".hidden", ".hidden.png"},
      {"{unknown}.png", "a.mp4", "{unknown}.png"},
      {"{dir}/{name}.png", "-", "./stdin.png"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(cli::OutputNameFor(c.pattern, c.input), c.output) << c.pattern << " " << c.input;
}

// --labels may stand alone; the word after it is its value when it is one of its choices, and
// a mistyped one when it could be no input (no path, no URL, nothing on disk by that name).
TEST(ParseOptions, AWordAfterLabelsThatIsNoInputIsAMistypedValue) {
  const struct {
    std::vector<std::string> args;
    const char* error;  // empty: parsed
    cli::LabelKind labels;
    std::vector<std::string> inputs;
  } cases[] = {
      {{"--labels", "frame", "holiday.mp4"},
       "--labels: \"frame\" is neither time nor frames",
       cli::LabelKind::kNone,
       {}},
      {{"holiday.mp4", "--labels", "tme"},
       "--labels: \"tme\" is neither",
       cli::LabelKind::kNone,
       {}},
      {{"--labels", "Frames", "holiday.mp4"}, "", cli::LabelKind::kFrames, {"holiday.mp4"}},
      {{"--labels", "holiday.mp4"}, "", cli::LabelKind::kTime, {"holiday.mp4"}},
      {{"--labels", "clips/holiday"}, "", cli::LabelKind::kTime, {"clips/holiday"}},
      {{"--labels", "--header", "a.mp4"}, "", cli::LabelKind::kTime, {"a.mp4"}},
      {{"--labels", "-"}, "", cli::LabelKind::kTime, {"-"}},
      {{"a.mp4", "--labels"}, "", cli::LabelKind::kTime, {"a.mp4"}},
      // A file without an extension that exists here is an input.
      {{"--labels", "velm_labels_probe"}, "", cli::LabelKind::kTime, {"velm_labels_probe"}},
  };
  // The probe has no extension and no slash, so only its presence on disk makes it an input rather
  // than a mistyped value like "tme". It must exist before its row is parsed, and in the working
  // directory, since the row gives a bare name.
  std::ofstream("velm_labels_probe") << "";
  for (const auto& c : cases) {
    cli::Status s = cli::Status::Ok();
    std::vector<std::string> args = c.args;
    // The output goes at the end, so where a row closes with --labels the next word is -o, which
    // must not be taken as its value.
    args.insert(args.end(), {"-o", "x.png"});
    const Options o = Parse(args, &s);
    if (*c.error != '\0') {
      // Rows are named by their second argument, so each row needs at least two.
      EXPECT_FALSE(s.ok()) << c.args[1];
      EXPECT_NE(s.message().find(c.error), std::string::npos) << s.message();
      // A refused row is done here; the labels and inputs it lists only fill the table and are not
      // compared.
      continue;
    }
    ASSERT_TRUE(s.ok()) << c.args[1] << ": " << s.message();
    EXPECT_EQ(o.labels, c.labels) << c.args[1];
    EXPECT_EQ(o.inputs, c.inputs) << c.args[1];
  }
  std::remove("velm_labels_probe");
}

// An option that would not change the output chosen, or that tunes an option not given, is
// refused, naming both; the same option is taken where it is used.
TEST(ParseOptions, OptionsThatDoNothingForTheOutputAreRefused) {
  // Whether an option counts depends on the final format, not on the name alone: --quality is
  // taken for x.vtt but refused once --format png makes its sprites PNG, and --png-level is taken
  // for "-" but refused when --depth 32 turns standard output into EXR.
  const struct {
    std::vector<std::string> args;
    const char* refusal;  // empty: taken
  } cases[] = {
      {{"--quality", "50", "-o", "x.png"},
       "--quality sets the quality of JPEG and WebP output; "
       "it does nothing for the PNG output x.png"},
      {{"--quality", "50", "-o", "x.exr"}, "nothing for the EXR output x.exr"},
      {{"--quality", "50", "-o", "x.mkv", "--range", "0-1"}, "nothing for the video output x.mkv"},
      {{"--quality", "50", "-o", "-"}, "nothing for the PNG output on standard output"},
      {{"--quality", "50", "-o", "x.vtt", "--format", "png"},
       "nothing for the WebVTT output x.vtt with PNG sprites"},
      {{"--quality", "50", "-o", "x.jpg"}, ""},
      {{"--quality", "50", "-o", "x.webp"}, ""},
      {{"--quality", "50", "-o", "x.bif"}, ""},
      {{"--quality", "50", "-o", "x.vtt"}, ""},
      {{"--png-level", "9", "-o", "x.jpg"}, "--png-level sets the compression of PNG output"},
      {{"--png-level", "9", "-o", "-", "--depth", "32"}, "nothing for the EXR output"},
      {{"--png-level", "9", "-o", "x.bif"}, "nothing for the BIF output x.bif"},
      {{"--png-level", "9", "-o", "-"}, ""},
      {{"--png-level", "9", "-o", "x.vtt", "--format", "png"}, ""},
      {{"--exr-compression", "rle", "-o", "x.png"},
       "--exr-compression sets the compression of EXR"},
      {{"--exr-compression", "rle", "-o", "-", "--depth", "32"}, ""},
      {{"--tile", "4x4", "-o", "x.png"}, "--tile lays out a seek preview's thumbnails"},
      {{"--thumb-width", "64", "-o", "x.jpg"}, "--thumb-width sizes a seek preview's thumbnails"},
      {{"--tile", "4x4", "--thumb-width", "64", "-o", "x.bif"}, ""},
      {{"--format", "png", "-o", "x.bif"}, "--format chooses the format of a WebVTT seek preview"},
      {{"--format", "webp", "-o", "x.vtt"}, ""},
      {{"--label-size", "20", "-o", "x.png"},
       "--label-size sizes the cells' labels; it does nothing without --labels"},
      {{"--label-size", "20", "-o", "x.png", "--labels"}, ""},
      {{"--label-position", "centre", "-o", "x.png"}, "nothing without --labels"},
      {{"--scene-threshold", "0.5", "-o", "x.png"},
       "--scene-threshold sets how much frames must differ to be a cut; it does nothing without "
       "--scenes"},
      {{"--scene-threshold", "0.5", "-o", "x.png", "--scenes"}, ""},
      {{"--blank-level", "10", "-o", "x.png"}, "nothing without --skip-blank"},
      {{"--blank-level", "10", "-o", "x.png", "--skip-blank"}, ""},
  };
  for (const auto& c : cases) {
    cli::Status s = cli::Status::Ok();
    Parse(c.args, &s);
    // Each row needs at least four arguments, as the fourth is read here. It is the output where
    // -o stands third; in the row with both --tile and --thumb-width it is the 64.
    const std::string what = c.args[0] + " for " + c.args[3];
    if (*c.refusal == '\0') {
      EXPECT_TRUE(s.ok()) << what << ": " << s.message();
    } else {
      EXPECT_FALSE(s.ok()) << what;
      EXPECT_NE(s.message().find(c.refusal), std::string::npos) << what << ": " << s.message();
    }
  }
}

TEST(ParseOptions, SpeedAndMemoryOptions) {
  cli::Status s = cli::Status::Ok();
  Options o = Parse({"-o", "a.png"}, &s);
  EXPECT_EQ(o.png_level, 1);
  EXPECT_EQ(o.memory, 0u) << "0: the machine's default";
  EXPECT_FALSE(o.verbose);
  o = Parse({"-o", "a.png", "--png-level=9", "--memory", "1.5G", "-v"}, &s);
  ASSERT_TRUE(s.ok()) << s.message();
  EXPECT_EQ(o.png_level, 9);
  // 1.5G is 1.5 * 2^30 = 3 * 2^29 = 1610612736 bytes, written with whole numbers so that no
  // rounding enters the expected value.
  EXPECT_EQ(o.memory, std::size_t{3} << 29);
  EXPECT_TRUE(o.verbose);
  const struct {
    const char* memory;
    // Units are powers of 1024, in either case and with or without a B: 64k is 64 * 1024 = 65536.
    // A number without a unit is in bytes.
    std::size_t bytes;
  } sizes[] = {{"512M", std::size_t{512} << 20},
               {"64k", 65536},
               {"2GB", std::size_t{2} << 30},
               {"1000", 1000}};
  for (const auto& size : sizes) {
    o = Parse({"-o", "a.png", "--memory", size.memory}, &s);
    ASSERT_TRUE(s.ok()) << size.memory << ": " << s.message();
    EXPECT_EQ(o.memory, size.bytes) << size.memory;
  }
  // 0 is refused when typed because the field uses it for "not given". 2GB is taken above, but the
  // spelling GiB is not.
  for (const char* bad : {"", "0", "-1G", "12Q", "G", "1.5GiB"}) {
    Parse({"-o", "a.png", "--memory", bad}, &s);
    EXPECT_NE(s.message().find("--memory"), std::string::npos)
        << "\"" << bad << "\": " << s.message();
  }
  // 10 is the first level too high; 9, the highest, was taken above.
  Parse({"-o", "a.png", "--png-level", "10"}, &s);
  EXPECT_NE(s.message().find("--png-level: 10 is out of range (0 to 9)"), std::string::npos)
      << s.message();
  // 2^30 bytes, 1 GiB: the default depends on the machine but must not fall below this.
  EXPECT_GE(cli::DefaultMemoryBudget(), std::size_t{1} << 30);
}

TEST(ResolveFrame, TakesSecondsOrFramesAndRefusesTimesPastTheEnd) {
  cli::MediaTiming t;
  // 48 frames at 24 a second: the clip lasts 2 seconds and its last frame is 47.
  ASSERT_TRUE(cli::TimingFor({24, 1}, 48, &t).ok());
  // Each holds the unit flag, the seconds, the frame and the text as typed. The flag picks which
  // number counts; the text is what the message below quotes.
  cli::TimeSpec seconds{false, 1.5, 0, "1.5"}, frame{true, 0, 47, "47f"}, end{true, 0, 48, "48f"};
  // -1 is no frame, so an index that was never set cannot pass for a result.
  std::int64_t index = -1;
  ASSERT_TRUE(cli::ResolveFrame(seconds, t, "--time", false, &index).ok());
  // 1.5 s * 24 = 36.
  EXPECT_EQ(index, 36);
  ASSERT_TRUE(cli::ResolveFrame(frame, t, "--time", false, &index).ok());
  EXPECT_EQ(index, 47);
  // With false the time must name a frame that exists, and 48 is one past the last.
  const cli::Status past = cli::ResolveFrame(end, t, "--time", false, &index);
  ASSERT_FALSE(past.ok());
  EXPECT_NE(past.message().find("--time: 48f lies past the clip's end (2.000 s, frames 0 to 47)"),
            std::string::npos)
      << past.message();
  // With true the same 48f is accepted, because the end of a range is exclusive and has to be able
  // to reach past the last frame.
  ASSERT_TRUE(cli::ResolveFrame(end, t, "--range", true, &index).ok());
  EXPECT_EQ(index, 48);
}

}  // namespace
