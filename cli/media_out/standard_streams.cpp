/*
 * Turns standard input and output into paths that file-based readers and writers can open, by
 * naming open descriptors through /proc/self/fd. Input that is not a regular file is drained to
 * its end into a temporary file before its path is returned. Output takes two calls:
 * TemporaryOutput gives the path to write to, and once the file there is complete,
 * CopyToStandardOutput sends its bytes on. The descriptors behind returned paths stay open, since
 * an unlinked file has no other name to be reached by.
 */
#include "cli/media_out/standard_streams.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "cli/base/io_failure.h"

namespace cli {
namespace {

constexpr std::size_t kChunk = 1 << 16;

// Opening this path for a regular file gives a new file offset, starting at 0, even though copying
// left the offset of fd itself at the end.
std::string FdPath(int fd) { return "/proc/self/fd/" + std::to_string(fd); }

std::string TemporaryFolder() {
  const char* folder = std::getenv("TMPDIR");
  // An empty TMPDIR counts as unset; otherwise the mkstemp pattern would begin at the root folder.
  return folder != nullptr && *folder != '\0' ? folder : "/tmp";
}

// An unnamed file in the temporary folder, or a named one removed at once where unnamed files
// are not available: either way nothing is left behind.
Status UnnamedFile(int* fd) {
  const std::string folder = TemporaryFolder();
  *fd = open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (*fd >= 0) return Status::Ok();
  std::string pattern = folder + "/velmorandastine.XXXXXX";
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  *fd = mkstemp(name.data());
  if (*fd < 0)
    return Status::Error("cannot make a temporary file in " + folder + ": " + std::strerror(errno),
                         FileFailureKind(errno));
  unlink(name.data());
  return Status::Ok();
}

// A write may take fewer bytes than offered, as pipes often do: if 4096 of 65536 are taken, the
// next round offers the remaining 61440.
bool WriteAll(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t n = write(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace

Status StandardInputPath(std::string* path) {
  struct stat st {};
  if (fstat(STDIN_FILENO, &st) != 0)
    return Status::Error(std::string("cannot read standard input: ") + std::strerror(errno),
                         FileFailureKind(errno));
  if (S_ISREG(st.st_mode)) {
    *path = FdPath(STDIN_FILENO);
    return Status::Ok();
  }
  int fd = -1;
  Status status = UnnamedFile(&fd);
  if (!status.ok()) return status;
  std::vector<char> buffer(kChunk);
  for (;;) {
    const ssize_t n = read(STDIN_FILENO, buffer.data(), buffer.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0)
      return Status::Error(std::string("cannot read standard input: ") + std::strerror(errno),
                           FileFailureKind(errno));
    // Zero bytes mean the end of the input; an empty pipe therefore gives an empty file and Ok.
    if (n == 0) break;
    if (!WriteAll(fd, buffer.data(), static_cast<std::size_t>(n))) {
      return Status::Error(
          "cannot keep standard input in " + TemporaryFolder() + ": " + std::strerror(errno),
          FileFailureKind(errno));
    }
  }
  // The descriptor stays open for the rest of the run: the path names it.
  *path = FdPath(fd);
  return Status::Ok();
}

Status TemporaryOutput(std::string* path) {
  int fd = -1;
  Status status = UnnamedFile(&fd);
  if (!status.ok()) return status;
  *path = FdPath(fd);
  return Status::Ok();
}

Status CopyToStandardOutput(const std::string& path) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0)
    return Status::Error(
        "cannot read the finished sheet back: " + std::string(std::strerror(errno)),
        FileFailureKind(errno));
  std::vector<char> buffer(kChunk);
  Status status = Status::Ok();
  for (;;) {
    const ssize_t n = read(fd, buffer.data(), buffer.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      status =
          Status::Error("cannot read the finished sheet back: " + std::string(std::strerror(errno)),
                        FileFailureKind(errno));
      break;
    }
    if (n == 0) break;
    if (!WriteAll(STDOUT_FILENO, buffer.data(), static_cast<std::size_t>(n))) {
      status = Status::Error(std::string("cannot write standard output: ") + std::strerror(errno),
                             FileFailureKind(errno));
      break;
    }
  }
  // The loop breaks on failure instead of returning, so this close serves success and both errors.
  close(fd);
  return status;
}

}  // namespace cli
