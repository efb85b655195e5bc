#include "cli/base/out_of_memory.h"

#include <sys/resource.h>

#include <cstdio>

namespace cli {

namespace {
constexpr char kPrefix[] = "out of memory: ";
}  // namespace

std::string SizeText(std::size_t bytes) {
  char text[32];
  const double b = static_cast<double>(bytes);
  if (bytes >= (std::size_t{1} << 30)) {
    std::snprintf(text, sizeof text, "%.1f GB", b / (1 << 30));
  } else if (bytes >= (std::size_t{1} << 20)) {
    std::snprintf(text, sizeof text, "%.1f MB", b / (1 << 20));
  } else if (bytes >= 1024) {
    std::snprintf(text, sizeof text, "%.0f KB", b / 1024);
  } else {
    std::snprintf(text, sizeof text, "%zu bytes", bytes);
  }
  return text;
}

std::string AddressSpaceAdvice(std::size_t limit_bytes) {
  if (limit_bytes == 0) return "";
  return "; the process's address space is limited to " + SizeText(limit_bytes) +
         " (ulimit -v): lower --memory or --jobs, or raise the limit";
}

Status OutOfMemory(const std::string& what, std::size_t bytes) {
  rlimit limit{};
  const bool limited = getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY;
  return Status::Retryable(
      kPrefix + what + (bytes > 0 ? " (" + SizeText(bytes) + ")" : std::string()) +
      AddressSpaceAdvice(limited ? static_cast<std::size_t>(limit.rlim_cur) : 0));
}

bool IsOutOfMemory(const Status& status) {
  return !status.ok() && status.message().rfind(kPrefix, 0) == 0;
}

std::string WorldText(A_long width, A_long height, headless::Depth depth, const char* noun) {
  const char* bits = depth == headless::Depth::k8    ? "8-bit"
                     : depth == headless::Depth::k16 ? "16-bit"
                                                     : "float";
  return "a " + std::to_string(width) + "x" + std::to_string(height) + " " + bits + " " + noun;
}

std::size_t WorldBytes(A_long width, A_long height, headless::Depth depth) {
  return static_cast<std::size_t>(width < 0 ? 0 : width) *
         static_cast<std::size_t>(height < 0 ? 0 : height) * headless::BytesPerPixel(depth);
}

}  // namespace cli
