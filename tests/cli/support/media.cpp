#include "tests/cli/support/media.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>

namespace cli_test {
namespace {

// Steps 0 to 3 give 40, 100, 160 and 220, clear of both ends of the range.
double Level(int step) { return 40.0 + 60.0 * step; }

class WorkFolder {
 public:
  WorkFolder() {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "velm_cli_test_XXXXXX").string();
    // mkdtemp fills in the X's in place, so it needs a writable string; on failure path_ stays
    // empty and the destructor removes nothing.
    if (mkdtemp(pattern.data()) != nullptr) path_ = pattern;
  }
  ~WorkFolder() {
    std::error_code ignored;
    if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
  }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

}  // namespace

// The frame number in base 4, lowest digit in red: 27 is 3 + 2 * 4 + 1 * 16, giving (220, 160,
// 100). Frame 64 wraps round to the code of 0.
Rgb CodeOf(int frame) { return Rgb{Level(frame % 4), Level(frame / 4 % 4), Level(frame / 16 % 4)}; }

int FrameOfColour(const Rgb& colour, double* distance) {
  int best = -1;
  double best_distance = 1e300;
  for (int f = 0; f < kCodedFrames; ++f) {
    const Rgb c = CodeOf(f);
    const double d =
        std::sqrt((c.r - colour.r) * (c.r - colour.r) + (c.g - colour.g) * (c.g - colour.g) +
                  (c.b - colour.b) * (c.b - colour.b));
    // A strict comparison keeps the lower frame number on a tie.
    if (d < best_distance) {
      best_distance = d;
      best = f;
    }
  }
  if (distance != nullptr) *distance = best_distance;
  return best;
}

const std::string& WorkDir() {
  static const WorkFolder folder;
  return folder.path();
}

std::string EmptyFolder(const std::string& name) {
  const std::string folder = WorkDir() + "/" + name;
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  return folder;
}

std::string Quote(const std::string& text) {
  std::string quoted = "'";
  // Nothing can be escaped inside single quotes, so a quote closes the string, adds an escaped
  // quote and opens it again: it's becomes 'it'\''s'.
  for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

RunResult Shell(const std::string& command) {
  RunResult result;
  FILE* pipe = popen((command + " 2>&1").c_str(), "r");
  if (pipe == nullptr) return result;
  char buffer[4096];
  std::size_t n = 0;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) result.output.append(buffer, n);
  // The output is drained to its end first, so the command can't block on a full pipe while pclose
  // waits for it. A command ended by a signal gives -1.
  const int status = pclose(pipe);
  result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

const std::string& MediaDir() {
  static const std::string folder = [] {
    const char* shared = std::getenv("VELM_TEST_MEDIA");
    // An empty variable counts as unset. The choice is made once, on the first call.
    return shared != nullptr && *shared != '\0' ? std::string(shared) : WorkDir();
  }();
  return folder;
}

namespace {

// Holds an exclusive lock on a file for as long as it lives.
class FileLock {
 public:
  explicit FileLock(const std::string& path)
      : fd_(open(path.c_str(), O_CREAT | O_RDWR | O_CLOEXEC, 0644)) {
    // Waits until any other holder lets go; closing the descriptor in the destructor releases the
    // lock.
    if (fd_ >= 0) flock(fd_, LOCK_EX);
  }
  ~FileLock() {
    if (fd_ >= 0) close(fd_);
  }
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;

 private:
  int fd_;
};

// A file that doesn't exist reads as an empty string, which is how MakeMedia sees that a clip has
// no record yet.
std::string ReadAll(const std::string& path) {
  std::ifstream in(path);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace

std::string MakeMedia(const std::string& name, const std::string& args, std::string* log) {
  static std::map<std::string, std::string> made;
  // Within one process the name alone decides: a second call with other arguments gets the first
  // clip, and log is left as it was. Failures aren't remembered, so they are tried again.
  auto it = made.find(name);
  if (it != made.end()) return it->second;
  const std::string path = MediaDir() + "/" + name;
  std::error_code ignored;
  std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ignored);
  // Another test process may be making the same clip: one makes it, the others wait for it. The
  // record of the arguments it was made with lets a changed recipe make it anew.
  const FileLock lock(path + ".lock");
  const std::string recipe = path + ".made";
  if (ReadAll(recipe) != args) {
    const RunResult run =
        Shell("ffmpeg -nostdin -hide_banner -loglevel error -y " + args + " " + Quote(path));
    if (log != nullptr) *log = run.output;
    if (run.exit_code != 0) {
      // ffmpeg may have overwritten an earlier clip before failing, so the old record must not go
      // on vouching for it.
      std::filesystem::remove(recipe, ignored);
      std::fprintf(stderr, "ffmpeg failed making %s:\n%s\n", name.c_str(), run.output.c_str());
      return "";
    }
    // Written only after ffmpeg succeeds and while the lock is held, so a matching record means a
    // finished clip.
    std::ofstream(recipe) << args;
  }
  made[name] = path;
  return path;
}

std::string CodedSource(int width, int height, int rate, int frames,
                        const std::string& more_filters) {
  std::ostringstream s;
  // In geq, N is the frame number. The commas inside mod() are escaped because a bare comma would
  // start the next filter.
  s << "-f lavfi -i \"color=black:s=" << width << "x" << height << ":r=" << rate
    << ",trim=end_frame=" << frames
    << ",format=rgb24,geq=r='40+60*mod(N\\,4)':g='40+60*mod(floor(N/4)\\,4)':b='40+60*mod(floor(N/"
       "16)\\,4)'"
    << more_filters << "\"";
  return s.str();
}

namespace {
// Equal keyframe limits with scene detection off put keyframes at exact multiples of keyint; 1000
// exceeds the length of a 48-frame clip and leaves only the first.
std::string X264(int keyint) {
  return "-c:v libx264 -crf 12 -x264-params keyint=" + std::to_string(keyint) +
         ":min-keyint=" + std::to_string(keyint) + ":scenecut=0:bframes=2";
}
}  // namespace

std::string LongGopClip() {
  return MakeMedia("long_gop.mp4",
                   CodedSource(64, 48, 24, 48) + " " + X264(1000) + " -pix_fmt yuv420p");
}

std::string ShortGopClip() {
  return MakeMedia("short_gop.mp4",
                   CodedSource(64, 48, 24, 96) + " " + X264(8) + " -pix_fmt yuv420p");
}

std::string TenBitClip() {
  return MakeMedia("ten_bit.mkv",
                   CodedSource(64, 48, 24, 32) + " " + X264(12) + " -pix_fmt yuv420p10le");
}

std::string SequencePattern() {
  const std::string folder = MediaDir() + "/sequence";
  std::filesystem::create_directories(folder);
  // ffmpeg fills in %03d for each image, while the lock and record files keep it literally in
  // their names.
  if (MakeMedia("sequence/frame_%03d.png", CodedSource(64, 48, 24, 24) + " -start_number 0")
          .empty())
    return "";
  return folder + "/frame_%03d.png";
}

std::string TransportStreamClip() {
  // The 40 frames last 1.67 s, so -shortest ends the 2 s tone with them.
  return MakeMedia("stream.ts", CodedSource(64, 48, 24, 40) +
                                    " -f lavfi -i sine=frequency=440:duration=2 -shortest " +
                                    X264(12) + " -pix_fmt yuv420p -c:a mp2 -f mpegts");
}

std::string AudioFirstClip() {
  // -itsoffset applies to the input after it, so only the video is delayed.
  return MakeMedia("audio_first.mkv", "-f lavfi -i sine=frequency=440:duration=3 -itsoffset 1.5 " +
                                          CodedSource(64, 48, 24, 36) + " -map 0:a -map 1:v " +
                                          X264(12) + " -pix_fmt yuv420p -c:a pcm_s16le");
}

std::string AudioOnlyClip() {
  return MakeMedia("audio_only.wav", "-f lavfi -i sine=frequency=440:duration=1");
}

std::vector<Picture> DecodeFrames(const std::string& path, bool as_float) {
  const RunResult probe = Shell(
      "ffprobe -v error -select_streams v:0 -show_entries stream=width,height:"
      "stream_side_data=rotation -of default=nw=1 " +
      Quote(path));
  Picture shape;
  int rotation = 0;
  // A key that isn't in the output gives 0, which is what an unrotated stream without side data
  // needs.
  const auto value = [&probe](const char* key) {
    const std::size_t at = probe.output.find(key);
    return at == std::string::npos ? 0 : std::atoi(probe.output.c_str() + at + std::strlen(key));
  };
  shape.width = value("width=");
  shape.height = value("height=");
  rotation = value("rotation=");
  if (probe.exit_code != 0 || shape.width <= 0 || shape.height <= 0) return {};
  // ffmpeg turns a rotated stream upright while decoding.
  if (rotation % 180 != 0) std::swap(shape.width, shape.height);
  const char* format = as_float ? "gbrapf32le" : "rgba64le";
  FILE* pipe = popen(
      ("ffmpeg -nostdin -v error -i " + Quote(path) + " -f rawvideo -pix_fmt " + format + " -")
          .c_str(),
      "r");
  if (pipe == nullptr) return {};
  std::vector<Picture> frames;
  const std::size_t pixels = static_cast<std::size_t>(shape.width) * shape.height;
  // Four channels take 16 bytes a pixel as floats and 8 as 16-bit integers.
  std::vector<unsigned char> raw(pixels * (as_float ? 16 : 8));
  // Only whole frames are kept; a partial one at the end of the output is dropped.
  while (std::fread(raw.data(), 1, raw.size(), pipe) == raw.size()) {
    Picture p = shape;
    p.rgba.resize(pixels * 4);
    for (std::size_t i = 0; i < pixels; ++i) {
      for (int c = 0; c < 4; ++c) {
        if (as_float) {
          // Planes G, B, R, A.
          static constexpr int kPlaneOf[4] = {2, 0, 1, 3};
          float v;
          // Each plane holds all its pixels together: in a 64x48 frame of 3072 pixels, the first
          // red value is at byte 2 * 3072 * 4 = 24576.
          std::memcpy(&v, &raw[(kPlaneOf[c] * pixels + i) * 4], sizeof v);
          p.rgba[i * 4 + c] = v;
        } else {
          const std::size_t at = (i * 4 + c) * 2;
          // The low byte comes first, and 65535 maps to 1.
          p.rgba[i * 4 + c] = (raw[at] | raw[at + 1] << 8) / 65535.0;
        }
      }
    }
    frames.push_back(std::move(p));
  }
  pclose(pipe);
  return frames;
}

Rgb MeanColour(const Picture& picture, int x0, int y0, int x1, int y1, double* alpha) {
  Rgb sum;
  double a = 0;
  int n = 0;
  for (int y = y0; y < y1; ++y) {
    for (int x = x0; x < x1; ++x, ++n) {
      const double* p = picture.At(x, y);
      sum.r += p[0];
      sum.g += p[1];
      sum.b += p[2];
      a += p[3];
    }
  }
  // An empty area gives black and alpha 0 instead of a division by zero.
  if (n == 0) n = 1;
  if (alpha != nullptr) *alpha = a / n;
  return Rgb{sum.r / n * 255.0, sum.g / n * 255.0, sum.b / n * 255.0};
}

}  // namespace cli_test
