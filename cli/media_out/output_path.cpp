/*
 * Works on an output's path before the file exists. The name check and the folder making both
 * start from FolderOf; the first climbs to a folder that exists, because the missing ones may not
 * be made yet, and the second makes them.
 */
#include "cli/media_out/output_path.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <vector>

#include "cli/base/io_failure.h"

namespace cli {
namespace {

namespace fs = std::filesystem;

// A bare name such as out.png has an empty parent, which stands for the current folder.
fs::path FolderOf(const std::string& output) {
  const fs::path parent = fs::path(output).parent_path();
  return parent.empty() ? fs::path(".") : parent;
}

// The nearest folder of path that exists: path itself, or the first of its parents.
fs::path ExistingPart(fs::path folder) {
  std::error_code error;
  while (!folder.empty() && !fs::is_directory(folder, error)) {
    const fs::path up = folder.parent_path();
    // The root is its own parent, so without this the climb would never end.
    if (up == folder) break;
    folder = up;
  }
  return folder.empty() ? fs::path(".") : folder;
}

}  // namespace

Status CheckOutputNameLength(const std::string& output) {
  const std::string name = fs::path(output).filename().string();
  const fs::path folder = ExistingPart(FolderOf(output));
  errno = 0;
  long limit = pathconf(folder.c_str(), _PC_NAME_MAX);
  // pathconf gives -1 both on failure and when there is no fixed limit; NAME_MAX serves for
  // either.
  if (limit <= 0) limit = NAME_MAX;
  if (name.size() <= static_cast<std::size_t>(limit)) return Status::Ok();
  return Status::Error("the output's file name is " + std::to_string(name.size()) +
                       " bytes long, and a file name in " + folder.string() + " can be at most " +
                       std::to_string(limit) + " bytes; give a shorter -o (" + name.substr(0, 40) +
                       "...)");
}

Status MakeOutputFolders(const std::string& output) {
  const fs::path folder = FolderOf(output);
  std::vector<fs::path> missing;
  std::error_code error;
  // Collected from the innermost out: for a/b/c/out.png with only a present, missing holds a/b/c,
  // then a/b. The reversed loop below makes a/b first, as mkdir needs the parent to exist.
  for (fs::path at = folder; !at.empty() && !fs::exists(at, error); at = at.parent_path()) {
    missing.push_back(at);
    if (at.parent_path() == at) break;
  }
  for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
    // Another input of the batch may make it at the same time.
    if (mkdir(it->c_str(), 0777) != 0 && errno != EEXIST) {
      // Kept at once, since building the message may change errno.
      const int code = errno;
      return Status::Error("cannot make the folder " + it->string() + " for the output " + output +
                               ": " + std::strerror(code),
                           FileFailureKind(code));
    }
  }
  return Status::Ok();
}

// Makes the path absolute, so sheets/../a.png and a.png give one identity. If a step fails, it
// falls back to tidying the text alone, without resolving links.
std::string OutputIdentity(const std::string& output) {
  std::error_code error;
  const fs::path full = fs::absolute(output, error);
  if (error) return fs::path(output).lexically_normal().string();
  // The folder only: a symbolic link as the output's own name is replaced, not written through.
  const fs::path folder = fs::weakly_canonical(full.parent_path(), error);
  if (error) return full.lexically_normal().string();
  return (folder / full.filename()).lexically_normal().string();
}

}  // namespace cli
