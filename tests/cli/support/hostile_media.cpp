/*
 * Makes the awkward clips that decoding tests need: cuts by stream copy, files that end too early,
 * and copies with a few bits or bytes changed. Clean clips are encoded through MakeMedia, then the
 * helpers read a whole file into memory, change it and write it under a new name in the work
 * directory. The damage is the same on each run, with fixed positions and a fixed noise seed. An
 * existing damaged file is returned as it is, so a changed recipe needs a new name or an emptied
 * work directory. Most functions pass on "" when the clip they start from could not be made.
 */
#include "tests/cli/support/hostile_media.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>

#include "tests/cli/support/media.h"

namespace cli_test {
namespace {

// A keyframe every 12 frames, half a second at 24 per second, with scene cuts off so that the
// spacing stays regular.
const char kX264[] =
    "-c:v libx264 -crf 12 -pix_fmt yuv420p -x264-params "
    "keyint=12:min-keyint=12:scenecut=0:bframes=2";

// With -ss before -i and -c copy nothing is encoded again, so the cut must carry packets from the
// keyframe before the requested time, including frames that come before it.
std::string Cut(const std::string& name, const std::string& source, double at) {
  if (source.empty()) return "";
  return MakeMedia(name, "-ss " + std::to_string(at) + " -i " + Quote(source) + " -c copy");
}

// fraction is from 0 to 1; above 1 the resize would pad the copy with zeros.
std::string FirstBytes(const std::string& source, const std::string& name, double fraction) {
  if (source.empty()) return "";
  const std::string path = WorkDir() + "/" + name;
  if (std::filesystem::exists(path)) return path;
  std::ifstream in(source, std::ios::binary);
  std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  bytes.resize(static_cast<std::size_t>(static_cast<double>(bytes.size()) * fraction));
  std::ofstream(path, std::ios::binary)
      .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return path;
}

}  // namespace

std::string MidGopCut() { return Cut("mid_gop_cut.mp4", ShortGopClip(), 1.3); }

std::string BFrameCut() { return Cut("b_frame_cut.mp4", LongGopClip(), 0.1); }

// The video is delayed by 0.25 s, so its keyframes fall at 0.25, 0.75 and 1.25 s, and the cut at
// 1.3 s lands inside a group. Audio is mapped first, which makes the video the second stream.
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

// faststart puts the index at the front, so the half file still lists all packets, including those
// past its end.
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
  // The standard fixes what mt19937 yields for a seed, so the noise is the same on any platform.
  std::mt19937 noise(1);
  const std::size_t at = static_cast<std::size_t>(static_cast<double>(bytes.size()) * at_fraction);
  // Stops at the end of the file when count reaches past it.
  for (std::size_t i = at; i < at + count && i < bytes.size(); ++i)
    bytes[i] = static_cast<char>(noise());
  std::ofstream(damaged, std::ios::binary)
      .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return damaged;
}

namespace {

// Writes damaged: a copy of clean with 8 bits flipped, the k-th at end - back + step * k (a
// packet's last bytes); "" when the file is shorter than end or end is within back of its start.
std::string FlippedBeforeEnd(const std::string& clean, const std::string& damaged, std::size_t end,
                             std::size_t back, std::size_t step) {
  std::ifstream in(clean, std::ios::binary);
  std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (end > bytes.size() || end < back) return "";
  // Flips bit k at the k-th place. 7 * step must be less than back, or the last flips would land
  // past end.
  for (std::size_t k = 0; k < 8; ++k) bytes[end - back + step * k] ^= static_cast<char>(1 << k);
  std::ofstream(damaged, std::ios::binary)
      .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return damaged;
}

}  // namespace

std::string TruncatedMp4IndexLast() {
  return FirstBytes(ShortGopClip(), "truncated_index_last.mp4", 0.5);
}

std::string DamagedFirstKeyframe() {
  const std::string clean = ShortGopClip();
  if (clean.empty()) return "";
  const std::string damaged = WorkDir() + "/damaged_first_keyframe.mp4";
  if (std::filesystem::exists(damaged)) return damaged;
  // Where the first packet lies: its picture data comes after x264's settings text.
  const RunResult probe = Shell(
      "ffprobe -v error -select_streams v:0 -read_intervals %+#1 -show_entries "
      "packet=pos,size -of default=nw=1 " +
      Quote(clean));
  // Both fields are looked up by name, so their order in the output doesn't matter.
  const std::size_t pos = probe.output.find("pos="), size = probe.output.find("size=");
  if (pos == std::string::npos || size == std::string::npos) return "";
  // stoul stops at the first character that is no digit, so the rest of the output does no harm.
  // Position plus size is one past the packet's last byte.
  const std::size_t end =
      std::stoul(probe.output.substr(pos + 4)) + std::stoul(probe.output.substr(size + 5));
  // The flips land from end - 30 to end - 9, three bytes apart.
  return FlippedBeforeEnd(clean, damaged, end, 30, 3);
}

// 250 frames with a keyframe every 125 make two long groups, so damage early in a group can spread
// over many frames.
std::string MovingClip() {
  return MakeMedia("moving.mp4",
                   "-f lavfi -i testsrc2=s=320x240:r=25:d=10 -c:v libx264 -crf 20 -pix_fmt yuv420p "
                   "-x264-params keyint=125:min-keyint=125:scenecut=0");
}

// Open groups let the pictures shown just before a keyframe refer to both sides of it.
std::string OpenGroupsClip() {
  return MakeMedia("moving_open_groups.mp4",
                   "-f lavfi -i testsrc2=s=320x240:r=25:d=8 -c:v libx264 -crf 20 -pix_fmt yuv420p "
                   "-x264-params keyint=24:min-keyint=24:scenecut=0:open-gop=1:bframes=3");
}

namespace {

// A copy of clean with 8 bits flipped, one in each hundredth of its picture data from
// first_percent.
std::string BitFlippedCopy(const std::string& clean, const std::string& name,
                           std::size_t first_percent = 45) {
  if (clean.empty()) return "";
  const std::string damaged = WorkDir() + "/" + name;
  if (std::filesystem::exists(damaged)) return damaged;
  std::ifstream in(clean, std::ios::binary);
  std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)),
                                   std::istreambuf_iterator<char>());
  // The top-level boxes, to the picture data ("mdat", with a 32-bit size).
  std::size_t at = 0, size = 0;
  // A box starts with its size, four bytes with the highest first and the header included, then
  // four letters of type. A size below 8 ends the walk: 0 and 1 have special meanings in MP4, and
  // adding 0 would loop for ever.
  while (at + 8 <= bytes.size()) {
    size = static_cast<std::size_t>(bytes[at]) << 24 |
           static_cast<std::size_t>(bytes[at + 1]) << 16 |
           static_cast<std::size_t>(bytes[at + 2]) << 8 | bytes[at + 3];
    if (std::string(bytes.begin() + at + 4, bytes.begin() + at + 8) == "mdat" || size < 8) break;
    at += size;
  }
  // No picture data was found, or its size isn't a plain 32-bit one.
  if (at + 8 > bytes.size() || size < 8) return "";
  const std::size_t data = at + 8, length = size - 8;
  // From 45 the flips land at 45, 46 and so on to 52 hundredths of the data. first_percent must be
  // at most 92, as 93 + 7 would reach past its end.
  for (int k = 0; k < 8; ++k)
    bytes[data + length * (first_percent + static_cast<std::size_t>(k)) / 100] ^=
        static_cast<unsigned char>(1 << k);
  std::ofstream(damaged, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
  return damaged;
}

}  // namespace

std::string BitFlippedClip() { return BitFlippedCopy(MovingClip(), "bit_flipped.mp4"); }

std::string BitFlippedOpenGroupsClip() {
  const std::string clean = OpenGroupsClip();
  if (clean.empty()) return "";
  const std::string damaged = WorkDir() + "/bit_flipped_open_groups.mp4";
  if (std::filesystem::exists(damaged)) return damaged;
  // The fourth keyframe's packet (frame 72), whose leading pictures are decoded after it.
  const RunResult probe = Shell(
      "ffprobe -v error -select_streams v:0 -show_entries packet=pos,size,flags -of csv=p=0 " +
      Quote(clean) + " | grep K | sed -n 4p");
  // The line holds the packet's size and position before its flags. They are just added, so their
  // order doesn't matter. With fewer than four keyframes the line is empty and has no comma.
  const std::size_t comma = probe.output.find(',');
  if (probe.exit_code != 0 || comma == std::string::npos) return "";
  const std::size_t end =
      std::stoul(probe.output.substr(comma + 1)) + std::stoul(probe.output.substr(0, comma));
  // The flips land from end - 200 to end - 60, 20 bytes apart.
  return FlippedBeforeEnd(clean, damaged, end, 200, 20);
}

// Both encoded on one thread, so that the flipped bits land in the same places on any machine.
std::string HashedHevcClip() {
  // hash=1 stores a checksum with each picture, so a decoder can tell that a picture came out
  // wrong.
  return MakeMedia("moving_hashed.mp4",
                   "-f lavfi -i testsrc2=s=320x240:r=25:d=10 -c:v libx265 -x265-params "
                   "keyint=24:min-keyint=24:scenecut=0:hash=1:frame-threads=1:pools=1:"
                   "log-level=error");
}

std::string BitFlippedHashedHevcClip() {
  return BitFlippedCopy(HashedHevcClip(), "bit_flipped_hashed.mp4", 60);
}

// The name carries the percentage, so each starting point has its own file and none is mistaken
// for another.
std::string BitFlippedHashedHevcClipFrom(int first_percent) {
  return BitFlippedCopy(HashedHevcClip(),
                        "bit_flipped_hashed_" + std::to_string(first_percent) + ".mp4",
                        first_percent);
}

std::string MovingTransportStream() {
  return MakeMedia(
      "moving.ts",
      "-f lavfi -i testsrc2=s=320x240:r=25:d=10 -c:v mpeg2video -threads 1 -q:v 4 -g 12 "
      "-bf 2");
}

std::string BitFlippedTransportStream() {
  const std::string clean = MovingTransportStream();
  if (clean.empty()) return "";
  const std::string damaged = WorkDir() + "/bit_flipped.ts";
  if (std::filesystem::exists(damaged)) return damaged;
  std::ifstream in(clean, std::ios::binary);
  std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // A byte in the middle of a 188-byte packet is past its header and any adaptation field.
  constexpr std::size_t kPacket = 188, kInside = 100;
  for (int k = 0; k < 8; ++k) {
    const std::size_t near = bytes.size() * static_cast<std::size_t>(45 + k) / 100;
    // Rounds down to the packet's start, then goes 100 bytes in. In a file of 1000000 bytes the
    // first target, 450000, becomes 449884 + 100 = 449984.
    const std::size_t at = near / kPacket * kPacket + kInside;
    if (at >= bytes.size()) return "";
    bytes[at] ^= static_cast<char>(1 << k);
  }
  std::ofstream(damaged, std::ios::binary)
      .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return damaged;
}

// Gives one entry for each decoded picture, in the order DecodeFrames returns them, so missing,
// repeated or damaged frames show up in the list. The mean leaves out an 8 pixel border, so
// pictures must be larger than 16 pixels both ways.
std::vector<int> PresentedCodes(const std::string& path) {
  std::vector<int> codes;
  for (const Picture& p : DecodeFrames(path)) {
    double distance = 0;
    const int code =
        FrameOfColour(MeanColour(p, 8, 8, p.width - 8, p.height - 8, nullptr), &distance);
    // A colour 12 or more from the nearest code counts as no frame and becomes -1.
    codes.push_back(distance < 12 ? code : -1);
  }
  return codes;
}

}  // namespace cli_test
