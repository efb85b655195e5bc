/*
 * Keeps an output under a hidden temporary name until it is whole. Create checks the final path
 * and makes the temporary file, the caller fills the file at temp_path, and Commit moves it into
 * place. If Commit fails or is never called, the destructor removes the temporary file.
 */
#include "cli/pending_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace cli {
namespace {

std::string Folder(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  // For "/a.png" the slash is at 0, and cutting there would give an empty folder name.
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string BaseName(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string ErrnoText(int code) { return std::strerror(code); }

}  // namespace

Status PendingFile::Create(const std::string& final_path, bool overwrite,
                           std::unique_ptr<PendingFile>* file) {
  if (final_path.empty() || final_path.back() == '/') {
    return Status::Error("the output path \"" + final_path + "\" names no file");
  }
  struct stat st {};
  if (stat(final_path.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) return Status::Error("the output " + final_path + " is a folder");
    if (!overwrite) {
      return Status::Error("the output " + final_path + " already exists; give -y to overwrite it");
    }
  }
  // "out/a.png" gives "out/.a.png.XXXXXX"; staying in one folder lets the rename work within one
  // file system.
  std::string pattern = Folder(final_path) + "/." + BaseName(final_path) + ".XXXXXX";
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  const int fd = mkstemp(name.data());
  if (fd < 0) {
    return Status::Error("cannot write the output " + final_path + ": " + ErrnoText(errno));
  }
  // mkstemp makes the file private; give it the mode a new file would get.
  const mode_t mask = umask(0);
  // The mask can be read only by setting it, so it is put back at once. With 022 the file gets
  // mode 0644.
  umask(mask);
  fchmod(fd, 0666 & ~mask);
  close(fd);
  file->reset(new PendingFile(final_path, std::string(name.data()), overwrite));
  return Status::Ok();
}

PendingFile::~PendingFile() {
  if (!committed_) unlink(temp_path_.c_str());
}

Status PendingFile::Commit() {
  int result = 0;
  if (overwrite_) {
    result = std::rename(temp_path_.c_str(), final_path_.c_str());
  } else {
    // A file may have appeared since Create looked; this call checks and renames in one step.
    result = renameat2(AT_FDCWD, temp_path_.c_str(), AT_FDCWD, final_path_.c_str(), RENAME_NOREPLACE);
    if (result != 0 && (errno == EINVAL || errno == ENOSYS)) {
      // A file system without the no-replace rename: a hard link refuses to replace as well.
      result = link(temp_path_.c_str(), final_path_.c_str());
      if (result == 0) unlink(temp_path_.c_str());
    }
  }
  if (result != 0) {
    // Saved first, since building the message could change errno.
    const int code = errno;
    if (code == EEXIST) {
      return Status::Error("the output " + final_path_ +
                           " appeared while rendering; it was left alone (give -y to overwrite it)");
    }
    return Status::Error("cannot move the finished output to " + final_path_ + ": " + ErrnoText(code));
  }
  committed_ = true;
  return Status::Ok();
}

}  // namespace cli
