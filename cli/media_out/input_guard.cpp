/*
 * Compares files by stat: the output is looked up once, then held against the input's own name
 * and, if that contains a '%', against the images the pattern expands to, number by number. An
 * output that cannot be looked up, or "-" on either side, passes at once.
 */
#include "cli/media_out/input_guard.h"

#include <sys/stat.h>

#include <vector>

#include "cli/media_in/ffmpeg.h"

namespace cli {
namespace {

// image2 looks for a sequence's first image among the first few numbers.
constexpr std::int64_t kSequenceStartSearch = 5;

bool SameFile(const struct stat& a, const std::string& path) {
  struct stat b {};
  return stat(path.c_str(), &b) == 0 && a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

Status Refused(const std::string& output, const std::string& input_file) {
  return Status::Error("the output " + output + " is the input " + input_file +
                       "; a sheet never replaces what it is made from (name another output)");
}

}  // namespace

Status RefuseToReplaceInput(const std::string& input, const std::string& output) {
  struct stat out {};
  if (input.empty() || input == "-" || output == "-" || stat(output.c_str(), &out) != 0)
    return Status::Ok();
  // Tried before the pattern, since a plain file may have '%' in its name.
  if (SameFile(out, input)) return Refused(output, input);
  if (input.find('%') == std::string::npos) return Status::Ok();
  std::vector<char> name(input.size() + 64);
  bool found = false;
  for (std::int64_t n = 0; n <= INT32_MAX; ++n) {
    if (av_get_frame_filename2(name.data(), static_cast<int>(name.size()), input.c_str(),
                               static_cast<int>(n), AV_FRAME_FILENAME_FLAGS_MULTIPLE) < 0) {
      break;
    }
    struct stat image {};
    if (stat(name.data(), &image) != 0) {
      // Gaps before the first image are passed over: with images 3, 4 and 6, numbers 0 to 2 are
      // skipped, 3 and 4 compared, and the gap at 5 ends the search.
      if (found || n >= kSequenceStartSearch) break;
      continue;
    }
    found = true;
    if (image.st_dev == out.st_dev && image.st_ino == out.st_ino)
      return Refused(output, name.data());
  }
  return Status::Ok();
}

}  // namespace cli
