/*
 * Builds awkward clips from well-formed ones and gives the frame codes to expect from them. Cut
 * and FirstBytes pass an empty source path on, so a failed ffmpeg run reaches the caller as an
 * empty string. Cuts go through MakeMedia and its folder, while truncated and damaged copies are
 * written byte by byte into WorkDir() and reused by name.
 */
#include "tests/cli/support/hostile_media.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>

#include "tests/cli/support/media.h"

namespace cli_test {
namespace {

const char kX264[] =
    "-c:v libx264 -crf 12 -pix_fmt yuv420p -x264-params "
    "keyint=12:min-keyint=12:scenecut=0:bframes=2";

std::string Cut(const std::string& name, const std::string& source, double at) {
  if (source.empty()) return "";
  // With -ss ahead of -i and streams copied, the cut has to begin at a keyframe before the
  // requested time.
  return MakeMedia(name, "-ss " + std::to_string(at) + " -i " + Quote(source) + " -c copy");
}

std::string FirstBytes(const std::string& source, const std::string& name, double fraction) {
  if (source.empty()) return "";
  const std::string path = WorkDir() + "/" + name;
  if (std::filesystem::exists(path)) return path;
  std::ifstream in(source, std::ios::binary);
  std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The size rounds down: half of 1001 bytes keeps the first 500.
  bytes.resize(static_cast<std::size_t>(static_cast<double>(bytes.size()) * fraction));
  std::ofstream(path, std::ios::binary)
      .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return path;
}

}  // namespace

// At 24 fps, 1.3 s is frame 31.2; with keyframes every 8, the copied packets begin at frame 24.
std::string MidGopCut() { return Cut("mid_gop_cut.mp4", ShortGopClip(), 1.3); }

std::string BFrameCut() { return Cut("b_frame_cut.mp4", LongGopClip(), 0.1); }

std::string PrimedAudioCut() {
  const std::string source =
      MakeMedia("primed_audio.mp4",
                "-f lavfi -i sine=duration=5 -itsoffset 0.25 " + CodedSource(64, 48, 24, 96) +
                    " -map 0:a -map 1:v -fps_mode passthrough " + kX264 + " -c:a aac");
  return Cut("primed_audio_cut.mp4", source, 1.3);
}

std::string TruncatedMatroska() {
  const std::string whole = MakeMedia("whole.mkv", CodedSource(64, 48, 24, 96) + " " + kX264);
  return FirstBytes(whole, "truncated.mkv", 0.5);
}

std::string TruncatedMp4() {
  const std::string whole = MakeMedia(
      "whole_faststart.mp4", CodedSource(64, 48, 24, 96) + " " + kX264 + " -movflags +faststart");
  return FirstBytes(whole, "truncated.mp4", 0.5);
}

std::string DamagedCopy(const std::string& path, const std::string& name, double at_fraction,
                        std::size_t count) {
  const std::string damaged = WorkDir() + "/" + name;
  if (std::filesystem::exists(damaged)) return damaged;
  std::ifstream in(path, std::ios::binary);
  std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The fixed seed makes the damage the same in every run.
  std::mt19937 noise(1);
  const std::size_t at = static_cast<std::size_t>(static_cast<double>(bytes.size()) * at_fraction);
  // The range is clipped at the end of the file, so the copy keeps its length.
  for (std::size_t i = at; i < at + count && i < bytes.size(); ++i)
    bytes[i] = static_cast<char>(noise());
  std::ofstream(damaged, std::ios::binary)
      .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return damaged;
}

std::vector<int> PresentedCodes(const std::string& path) {
  std::vector<int> codes;
  for (const Picture& p : DecodeFrames(path)) {
    double distance = 0;
    const int code =
        FrameOfColour(MeanColour(p, 8, 8, p.width - 8, p.height - 8, nullptr), &distance);
    codes.push_back(distance < 12 ? code : -1);
  }
  return codes;
}

}  // namespace cli_test
