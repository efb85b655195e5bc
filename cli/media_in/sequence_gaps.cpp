#include "cli/media_in/sequence_gaps.h"

#include <sys/stat.h>

#include "cli/media_in/ffmpeg.h"

namespace cli {
namespace {

// How far past a gap the images are looked for: a few seconds' worth at any usual rate.
constexpr std::int64_t kLookPast = 1024;
constexpr std::int64_t kFirstNumbers = 5;  // FFmpeg's own start_number_range

bool ImageExists(const std::string& pattern, std::int64_t number) {
  char name[4096];
  if (av_get_frame_filename2(name, sizeof name, pattern.c_str(), static_cast<int>(number), 0) < 0)
    return false;
  struct stat info;
  return stat(name, &info) == 0;
}

std::string Numbers(std::int64_t from, std::int64_t to) {
  return from == to ? std::to_string(from) : std::to_string(from) + " to " + std::to_string(to);
}

}  // namespace

std::int64_t FirstSequenceNumber(const std::string& pattern) {
  if (pattern.find('%') == std::string::npos) return -1;
  for (std::int64_t n = 0; n < kFirstNumbers; ++n) {
    if (ImageExists(pattern, n)) return n;
  }
  return -1;
}

Status CheckSequenceGaps(const std::string& pattern, std::int64_t first, std::int64_t count) {
  if (first < 0 || count <= 0) return Status::Ok();
  // The first missing number within the stream's length, or else just past its end.
  std::int64_t missing = first;
  while (missing < first + count && ImageExists(pattern, missing)) ++missing;
  std::int64_t resumes = -1;
  for (std::int64_t n = missing + 1; n <= missing + kLookPast && resumes < 0; ++n) {
    if (ImageExists(pattern, n)) resumes = n;
  }
  if (resumes < 0) return Status::Ok();
  std::int64_t last = resumes;
  while (ImageExists(pattern, last + 1)) ++last;
  const bool one = resumes == missing + 1;
  return Status::InputError(pattern + ": image" + (one ? " " : "s ") +
                            Numbers(missing, resumes - 1) + (one ? " is" : " are") +
                            " missing from the sequence (images " + Numbers(first, missing - 1) +
                            " and " + Numbers(resumes, last) +
                            " are there); number the images without a gap, or fill it");
}

}  // namespace cli
