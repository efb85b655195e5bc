// Seek previews through whole runs of the program: every cue's thumbnail is the clip's frame on
// screen at the cue's start (read from the colour that codes each frame's number, or the number
// the built-in clip draws), cues run back to back over the whole clip, each rectangle lies in
// its sprite, sprites past the first are named in turn, and the BIF holds the same thumbnails at
// the same times. The .vtt holds nothing but the header, blank lines, time lines in
// HH:MM:SS.mmm and payloads: no cue identifiers, no other time notation.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "tests/cli/support/frame_number.h"
#include "tests/cli/support/media.h"

namespace {

namespace fs = std::filesystem;

cli_test::RunResult Velm(const std::string& args) {
  return cli_test::Shell(cli_test::Quote(VELM_CLI_PATH) + " " + args);
}

std::string Out(const std::string& name) { return cli_test::WorkDir() + "/" + name; }

// 64 coded frames of 160x90 at 10 fps (6.4 s), a keyframe every 8 and B-frames.
std::string CodedClip() {
  return cli_test::MakeMedia(
      "preview_coded.mp4",
      cli_test::CodedSource(160, 90, 10, 64) +
          " -c:v libx264 -crf 12 -x264-params keyint=8:min-keyint=8:scenecut=0:bframes=2 "
          "-pix_fmt yuv420p");
}

std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

struct Cue {
  std::int64_t start_ms = 0, end_ms = 0;
  std::string image;
  int x = 0, y = 0, w = 0, h = 0;
};

std::int64_t Ms(const std::smatch& m, int first) {
  return ((std::stoll(m[first]) * 60 + std::stoll(m[first + 1])) * 60 + std::stoll(m[first + 2])) *
             1000 +
         std::stoll(m[first + 3]);
}

// The cues of a .vtt, failing the test on any line that is not the header, a blank line before
// a time line, a time line or the payload after it.
std::vector<Cue> ReadVtt(const std::string& path) {
  const std::regex time_line(
      R"((\d\d):(\d\d):(\d\d)\.(\d\d\d) --> (\d\d):(\d\d):(\d\d)\.(\d\d\d))");
  const std::regex payload(R"(([^#\s]+)#xywh=(\d+),(\d+),(\d+),(\d+))");
  std::istringstream in(ReadText(path));
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  std::vector<Cue> cues;
  EXPECT_FALSE(lines.empty()) << path;
  if (lines.empty()) return cues;
  EXPECT_EQ(lines[0], "WEBVTT");
  for (std::size_t i = 1; i < lines.size(); i += 3) {
    EXPECT_EQ(lines[i], "") << "line " << i + 1 << " should part two cues";
    std::smatch t, p;
    if (i + 2 >= lines.size() || !std::regex_match(lines[i + 1], t, time_line) ||
        !std::regex_match(lines[i + 2], p, payload)) {
      ADD_FAILURE() << "lines " << i + 2 << "-" << i + 3 << " are not a time line and a payload";
      break;
    }
    cues.push_back(Cue{Ms(t, 1), Ms(t, 5), p[1], std::stoi(p[2]), std::stoi(p[3]), std::stoi(p[4]),
                       std::stoi(p[5])});
  }
  return cues;
}

int FrameShownIn(const cli_test::Picture& picture, int x, int y, int w, int h) {
  double alpha = 0, distance = 0;
  // A margin of 2 pixels keeps JPEG's and the scaler's edges out.
  const cli_test::Rgb mean =
      cli_test::MeanColour(picture, x + 2, y + 2, x + w - 2, y + h - 2, &alpha);
  const int frame = cli_test::FrameOfColour(mean, &distance);
  EXPECT_LT(distance, 12.0) << "the thumbnail at " << x << "," << y << " is no coded frame";
  EXPECT_GT(alpha, 0.99);
  return frame;
}

cli_test::Picture OnlyPicture(const std::string& path) {
  const auto pictures = cli_test::DecodeFrames(path);
  EXPECT_EQ(pictures.size(), 1u) << path;
  return pictures.empty() ? cli_test::Picture{} : pictures[0];
}

// 0.3 s apart at 10 fps: cue k starts at 300k ms, on frame 3k; 22 cues, the last 6300-6400 ms.
// 48-pixel thumbnails of 160x90 are 27 high; 4 x 3 to a sprite: 12 on the first, 10 on the
// second, which fills three rows.
struct Preview {
  bool ran = false;
  std::vector<Cue> cues;
  std::vector<cli_test::Picture> sprites;  // the two sprites
};

// The preview of a 64-frame clip at 10 fps as above, written to `folder`/prev.vtt with `more`.
Preview RenderTenthsPreview(const std::string& clip, const std::string& folder,
                            const std::string& more) {
  Preview preview;
  fs::create_directories(Out(folder));
  const cli_test::RunResult run =
      Velm(cli_test::Quote(clip) + " -y -o " + cli_test::Quote(Out(folder + "/prev.vtt")) +
           " --interval 0.3 --thumb-width 48 --tile 4x3 --format png" + more);
  EXPECT_EQ(run.exit_code, 0) << run.output;
  if (run.exit_code != 0) return preview;
  preview.cues = ReadVtt(Out(folder + "/prev.vtt"));
  EXPECT_EQ(preview.cues.size(), 22u);
  for (const char* name : {"/prev-001.png", "/prev-002.png"})
    preview.sprites.push_back(OnlyPicture(Out(folder + name)));
  preview.ran = preview.cues.size() == 22u;
  return preview;
}

TEST(SeekPreview, EveryCueShowsTheFrameAtItsStartAndTheCuesCoverTheClip) {
  const std::string clip = CodedClip();
  ASSERT_FALSE(clip.empty());
  const Preview preview = RenderTenthsPreview(clip, "vtt", "");
  ASSERT_TRUE(preview.ran);
  const std::vector<Cue>& cues = preview.cues;
  const std::vector<cli_test::Picture>& sprites = preview.sprites;
  EXPECT_FALSE(fs::exists(Out("vtt/prev-003.png")));
  for (const cli_test::Picture& sprite : sprites) {
    EXPECT_EQ(sprite.width, 4 * 48);
    EXPECT_EQ(sprite.height, 3 * 27);
  }
  for (std::size_t k = 0; k < cues.size(); ++k) {
    const Cue& cue = cues[k];
    EXPECT_EQ(cue.start_ms, k == 0 ? 0 : cues[k - 1].end_ms) << "cue " << k;
    EXPECT_EQ(cue.start_ms, 300 * static_cast<std::int64_t>(k)) << "cue " << k;
    EXPECT_EQ(cue.image, k < 12 ? "prev-001.png" : "prev-002.png") << "cue " << k;
    ASSERT_EQ(cue.w, 48);
    ASSERT_EQ(cue.h, 27);
    const cli_test::Picture& sprite = sprites[k < 12 ? 0 : 1];
    ASSERT_LE(cue.x + cue.w, sprite.width) << "cue " << k;
    ASSERT_LE(cue.y + cue.h, sprite.height) << "cue " << k;
    EXPECT_EQ(FrameShownIn(sprite, cue.x, cue.y, cue.w, cue.h), 3 * static_cast<int>(k))
        << "cue " << k;
  }
  EXPECT_EQ(cues.back().end_ms, 6400);
  // The second sprite's cells past its ten thumbnails are left empty.
  double alpha = 1;
  cli_test::MeanColour(sprites[1], 2 * 48, 2 * 27, 4 * 48, 3 * 27, &alpha);
  EXPECT_EQ(alpha, 0.0);
}

// A tall layout: 2 x 5 is drawn on the effect's 5 x 5 grid and cut to two columns. 22 cues make
// sprites of 10, 10 and 2; the last, one row, is two thumbnails wide.
TEST(SeekPreview, ATallTileLayoutKeepsEveryThumbnailInItsColumnAndRow) {
  const std::string clip = CodedClip();
  ASSERT_FALSE(clip.empty());
  fs::create_directories(Out("tall"));
  const cli_test::RunResult run =
      Velm(cli_test::Quote(clip) + " -y -o " + cli_test::Quote(Out("tall/t.vtt")) +
           " --interval 0.3 --thumb-width 48 --tile 2x5 --format png");
  ASSERT_EQ(run.exit_code, 0) << run.output;
  const std::vector<Cue> cues = ReadVtt(Out("tall/t.vtt"));
  ASSERT_EQ(cues.size(), 22u);
  const char* names[] = {"t-001.png", "t-002.png", "t-003.png"};
  const int heights[] = {135, 135, 27};
  std::vector<cli_test::Picture> sprites;
  for (int i = 0; i < 3; ++i) {
    sprites.push_back(OnlyPicture(Out(std::string("tall/") + names[i])));
    EXPECT_EQ(sprites.back().width, 96) << names[i];
    EXPECT_EQ(sprites.back().height, heights[i]) << names[i];
  }
  for (std::size_t k = 0; k < cues.size(); ++k) {
    const Cue& cue = cues[k];
    EXPECT_EQ(cue.image, names[k / 10]) << "cue " << k;
    EXPECT_EQ(cue.x, static_cast<int>(k % 10 % 2) * 48) << "cue " << k;
    EXPECT_EQ(cue.y, static_cast<int>(k % 10 / 2) * 27) << "cue " << k;
    EXPECT_EQ(FrameShownIn(sprites[k / 10], cue.x, cue.y, cue.w, cue.h), 3 * static_cast<int>(k))
        << "cue " << k;
  }
}

TEST(SeekPreview, AClipShorterThanOneIntervalHasOneCue) {
  const std::string clip =
      cli_test::MakeMedia("preview_short.mp4", cli_test::CodedSource(160, 90, 10, 10) +
                                                   " -c:v libx264 -crf 12 -pix_fmt yuv420p");
  ASSERT_FALSE(clip.empty());
  const cli_test::RunResult run = Velm(cli_test::Quote(clip) + " -y -o " +
                                       cli_test::Quote(Out("short.vtt")) + " --thumb-width 32");
  ASSERT_EQ(run.exit_code, 0) << run.output;
  EXPECT_EQ(ReadText(Out("short.vtt")),
            "WEBVTT\n\n00:00:00.000 --> 00:00:01.000\nshort-001.jpg#xywh=0,0,32,18\n");
  const cli_test::Picture sprite = OnlyPicture(Out("short-001.jpg"));
  EXPECT_EQ(sprite.width, 32);
  EXPECT_EQ(sprite.height, 18);
  EXPECT_EQ(FrameShownIn(sprite, 0, 0, 32, 18), 0);
}

std::uint32_t Le32(const std::string& bytes, std::size_t at) {
  std::uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = v << 8 | static_cast<unsigned char>(bytes.at(at + i));
  return v;
}

// A reader written from the format's layout: header, index closed by 0xFFFFFFFF, images.
struct Bif {
  std::uint32_t multiplier = 0;
  std::vector<std::uint32_t> times;
  std::vector<std::string> images;
};

Bif ReadBif(const std::string& bytes) {
  Bif bif;
  EXPECT_EQ(bytes.substr(0, 8), std::string("\x89"
                                            "BIF\r\n\x1a\n",
                                            8));
  EXPECT_EQ(Le32(bytes, 8), 0u);
  const std::uint32_t count = Le32(bytes, 12);
  bif.multiplier = Le32(bytes, 16);
  std::vector<std::uint32_t> offsets;
  for (std::uint32_t i = 0; i <= count; ++i) {
    bif.times.push_back(Le32(bytes, 64 + 8 * i));
    offsets.push_back(Le32(bytes, 68 + 8 * i));
  }
  EXPECT_EQ(bif.times.back(), 0xFFFFFFFFu);
  bif.times.pop_back();
  EXPECT_EQ(offsets.front(), 64 + 8 * (count + 1));
  EXPECT_EQ(offsets.back(), bytes.size());
  for (std::uint32_t i = 0; i < count; ++i)
    bif.images.push_back(bytes.substr(offsets[i], offsets[i + 1] - offsets[i]));
  return bif;
}

TEST(SeekPreview, TheBifHoldsEachCuesThumbnailAtTheCuesTime) {
  const std::string clip = CodedClip();
  ASSERT_FALSE(clip.empty());
  const std::string args = cli_test::Quote(clip) + " -y --interval 0.3 --thumb-width 48 --tile 4x3";
  ASSERT_EQ(Velm(args + " -o " + cli_test::Quote(Out("bif.vtt"))).exit_code, 0);
  const cli_test::RunResult run = Velm(args + " -o " + cli_test::Quote(Out("prev.bif")));
  ASSERT_EQ(run.exit_code, 0) << run.output;
  const std::vector<Cue> cues = ReadVtt(Out("bif.vtt"));
  const Bif bif = ReadBif(ReadText(Out("prev.bif")));
  ASSERT_EQ(bif.times.size(), cues.size());
  for (std::size_t k = 0; k < cues.size(); ++k) {
    EXPECT_EQ(static_cast<std::int64_t>(bif.times[k]) * bif.multiplier, cues[k].start_ms) << k;
    const std::string jpeg = Out("thumb.jpg");
    std::ofstream(jpeg, std::ios::binary) << bif.images[k];
    const cli_test::Picture thumbnail = OnlyPicture(jpeg);
    ASSERT_EQ(thumbnail.width, 48);
    ASSERT_EQ(thumbnail.height, 27);
    EXPECT_EQ(FrameShownIn(thumbnail, 0, 0, 48, 27), 3 * static_cast<int>(k)) << "image " << k;
  }
}

// The built-in clip (24 fps) at 0.5 s: cue k shows frame 12k, whose number it draws.
TEST(SeekPreview, TheBuiltInClipsThumbnailsShowTheNumbersOfTheFramesAtTheirCues) {
  const cli_test::RunResult run = Velm("-y -o " + cli_test::Quote(Out("pattern.vtt")) +
                                       " --interval 0.5 --thumb-width 160 --format png");
  ASSERT_EQ(run.exit_code, 0) << run.output;
  const std::vector<Cue> cues = ReadVtt(Out("pattern.vtt"));
  ASSERT_EQ(cues.size(), 8u);
  const cli_test::Picture sprite = OnlyPicture(Out("pattern-001.png"));
  for (std::size_t k = 0; k < cues.size(); ++k) {
    const Cue& c = cues[k];
    EXPECT_EQ(cli_test::ReadFrameNumber(sprite, c.x, c.y, c.x + c.w, c.y + c.h),
              12 * static_cast<int>(k))
        << "cue " << k;
  }
}

// The clip's keyframes every 7 frames (0 to 63): with --fast cue k (frame 3k) shows the
// multiple of 7 nearest 3k, which for most cues lies before or after the cue's own frame. The
// cues keep their times.
TEST(SeekPreview, FastShowsTheKeyframeNearestEachCuesStart) {
  const std::string clip = cli_test::MakeMedia(
      "preview_gop7.mp4",
      cli_test::CodedSource(160, 90, 10, 64) +
          " -c:v libx264 -crf 12 -x264-params keyint=7:min-keyint=7:scenecut=0:bframes=2 "
          "-pix_fmt yuv420p");
  ASSERT_FALSE(clip.empty());
  const Preview preview = RenderTenthsPreview(clip, "fast", " --fast");
  ASSERT_TRUE(preview.ran);
  const std::vector<Cue>& cues = preview.cues;
  const std::vector<cli_test::Picture>& sprites = preview.sprites;
  int moved = 0;
  for (std::size_t k = 0; k < cues.size(); ++k) {
    const Cue& cue = cues[k];
    EXPECT_EQ(cue.start_ms, 300 * static_cast<std::int64_t>(k)) << "cue " << k;
    EXPECT_EQ(cue.end_ms, k + 1 == cues.size() ? 6400 : 300 * static_cast<std::int64_t>(k + 1));
    const int start = 3 * static_cast<int>(k);
    const int keyframe = std::min(63, (start + 3) / 7 * 7);
    if (keyframe != start) ++moved;
    EXPECT_EQ(FrameShownIn(sprites[k < 12 ? 0 : 1], cue.x, cue.y, cue.w, cue.h), keyframe)
        << "cue " << k;
  }
  EXPECT_GE(moved, 15);
}

// Frames with vertical stripes, so that a frame's colour is its number and it has detail to
// judge; each cue's first frame (3k at 0.3 s) black or blurred, and for --skip-blank the whole
// of cue 10 (frames 30 to 32) black. A thumbnail moves to a later frame of its own cue: never
// to the frame before it, though that one is nearer and fine. Cue 10, and the last cue, whose
// one frame (63) is spoilt, keep theirs.
std::string StripedClip(const std::string& name, const std::string& spoil) {
  const std::string stripe = "+20*(2*mod(floor(X/16)\\,2)-1)";
  return cli_test::MakeMedia(
      name, cli_test::CodedSource(160, 90, 10, 64,
                                  ",geq=r='r(X\\,Y)" + stripe + "':g='g(X\\,Y)" + stripe +
                                      "':b='b(X\\,Y)" + stripe + "'," + spoil) +
                " -c:v libx264 -crf 12 -pix_fmt yuv420p");
}

TEST(SeekPreview, SkippingBlankAndBlurredFramesMovesThumbnailsWithinTheirCues) {
  struct Case {
    const char* option;
    std::string clip;
    bool blank;  // cue 10 and the last are black, else the last shows its blurred frame
  };
  const Case cases[] = {
      {"--skip-blank",
       StripedClip("preview_blank.mp4",
                   "drawbox=c=black:t=fill:enable='not(mod(n\\,3))+between(n\\,30\\,32)'"),
       true},
      {"--skip-blurry", StripedClip("preview_blurred.mp4", "boxblur=12:enable='not(mod(n\\,3))'"),
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.option);
    ASSERT_FALSE(c.clip.empty());
    const Preview preview =
        RenderTenthsPreview(c.clip, std::string("choice") + c.option, std::string(" ") + c.option);
    ASSERT_TRUE(preview.ran);
    const std::vector<Cue>& cues = preview.cues;
    const std::vector<cli_test::Picture>& sprites = preview.sprites;
    for (std::size_t k = 0; k < cues.size(); ++k) {
      const Cue& cue = cues[k];
      EXPECT_EQ(cue.start_ms, 300 * static_cast<std::int64_t>(k)) << "cue " << k;
      const cli_test::Picture& sprite = sprites[k < 12 ? 0 : 1];
      if (c.blank && (k == 10 || k == 21)) {
        double alpha = 0;
        const cli_test::Rgb mean =
            cli_test::MeanColour(sprite, cue.x, cue.y, cue.x + cue.w, cue.y + cue.h, &alpha);
        EXPECT_LT(mean.r + mean.g + mean.b, 10.0) << "cue " << k << " has no frame to move to";
        continue;
      }
      const int shown = FrameShownIn(sprite, cue.x, cue.y, cue.w, cue.h);
      const int start = 3 * static_cast<int>(k);
      if (k == 21) {
        EXPECT_EQ(shown, 63);
        continue;
      }
      EXPECT_GT(shown, start) << "cue " << k;
      EXPECT_LE(shown, start + 2) << "cue " << k;
    }
  }
}

TEST(SeekPreview, ManyInputsEachGetTheirPreviewByThePattern) {
  const std::string clip = CodedClip();
  const std::string other =
      cli_test::MakeMedia("preview_other.mp4", cli_test::CodedSource(160, 90, 10, 20) +
                                                   " -c:v libx264 -pix_fmt yuv420p");
  ASSERT_FALSE(clip.empty());
  ASSERT_FALSE(other.empty());
  fs::create_directories(Out("many"));
  const cli_test::RunResult run =
      Velm(cli_test::Quote(clip) + " " + cli_test::Quote(other) +
           " -y -q --interval 1 --thumb-width 32 -o " + cli_test::Quote(Out("many/{stem}.vtt")));
  ASSERT_EQ(run.exit_code, 0) << run.output;
  EXPECT_EQ(ReadVtt(Out("many/preview_coded.vtt")).size(), 7u);
  EXPECT_EQ(ReadVtt(Out("many/preview_other.vtt")).size(), 2u);
  EXPECT_TRUE(fs::exists(Out("many/preview_coded-001.jpg")));
  EXPECT_TRUE(fs::exists(Out("many/preview_other-001.jpg")));
}

}  // namespace
