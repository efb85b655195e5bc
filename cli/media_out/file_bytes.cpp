/*
 * Writes a byte vector to a path through C stdio and turns a failed step into a Status built from
 * errno.
 */
#include "cli/media_out/file_bytes.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "cli/base/io_failure.h"

namespace cli {
namespace {

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};

Status Failed(const std::string& path) {
  return Status::Error("cannot write " + path + ": " + std::strerror(errno),
                       FileFailureKind(errno));
}

}  // namespace

Status WriteBytes(const std::vector<std::uint8_t>& bytes, const std::string& path) {
  std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "wb"));
  if (file == nullptr) return Failed(path);
  // Failed reads errno before the unique_ptr closes the file on the way out, so the write's own
  // reason is reported.
  if (std::fwrite(bytes.data(), 1, bytes.size(), file.get()) != bytes.size()) return Failed(path);
  // Released so that fclose's result can be checked: buffered bytes may reach the disk only then,
  // and a full disk shows up there.
  std::FILE* raw = file.release();
  if (std::ferror(raw) != 0) {
    std::fclose(raw);
    return Failed(path);
  }
  if (std::fclose(raw) != 0) return Failed(path);
  return Status::Ok();
}

}  // namespace cli
