// Test media made at test time with the ffmpeg command-line tool, and decoding of what the
// renderer wrote. Every frame of a coded clip is one flat colour that names its frame number,
// so a cell of a sheet tells which frame it shows even after lossy coding and area sampling.
#pragma once

#include <string>
#include <vector>

namespace cli_test {

inline constexpr int kCodedFrames = 64;  // frame numbers a colour can name

struct Rgb {
  double r = 0, g = 0, b = 0;  // 0 to 255
};

Rgb CodeOf(int frame);
// The frame whose code is nearest; *distance is how far the colour is from it.
int FrameOfColour(const Rgb& colour, double* distance);

// A folder for one test program's files, removed when the program ends.
const std::string& WorkDir();
// WorkDir()/name, made empty: what was left there by an earlier case is removed.
std::string EmptyFolder(const std::string& name);
// Where MakeMedia puts what it makes: $VELM_TEST_MEDIA, a folder that the test processes of a run
// share (CTest runs each case in a process of its own), else WorkDir().
const std::string& MediaDir();
std::string Quote(const std::string& text);

struct RunResult {
  int exit_code = -1;
  std::string output;  // stdout and stderr
};
RunResult Shell(const std::string& command);

// Runs ffmpeg -y with args producing file name in WorkDir() (once per name) and returns its
// path; an empty path when ffmpeg failed (the test then fails with its output).
std::string MakeMedia(const std::string& name, const std::string& args, std::string* log = nullptr);

// The lavfi input of a coded clip: width x height, rate fps, frames frames, then any further
// filters (",setpts=...").
std::string CodedSource(int width, int height, int rate, int frames,
                        const std::string& more_filters = "");

// Clips used by several tests; each is made on first use.
std::string LongGopClip();          // 48 frames, 24 fps, 64x48, H.264 with one keyframe, B-frames
std::string ShortGopClip();         // 96 frames, 24 fps, 64x48, H.264 with a keyframe every 8
std::string TenBitClip();           // 32 frames, 10-bit 4:2:0 H.264
std::string SequencePattern();      // 24 PNG images frame_000.png ...; returns the %03d pattern
std::string TransportStreamClip();  // 40 frames in MPEG-TS with audio, timestamps from 1.4 s
std::string AudioFirstClip();       // Matroska, 1.5 s of audio before the first of 36 frames
std::string AudioOnlyClip();

struct Picture {
  int width = 0, height = 0;
  std::vector<double> rgba;  // 0 to 1, row 0 first
  const double* At(int x, int y) const {
    return &rgba[(static_cast<std::size_t>(y) * width + x) * 4];
  }
};

// Every frame of an image or video file, decoded by ffmpeg to 16-bit RGBA, or to 32-bit float
// (for EXR, whose floats a conversion to 16 bits would dither).
std::vector<Picture> DecodeFrames(const std::string& path, bool as_float = false);

// Mean colour (0 to 255) and mean alpha (0 to 1) of [x0, x1) x [y0, y1).
Rgb MeanColour(const Picture& picture, int x0, int y0, int x1, int y1, double* alpha);

}  // namespace cli_test
