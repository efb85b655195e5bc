#include "cli/media_out/pending_file.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <vector>

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include "cli/base/io_failure.h"

namespace cli {
namespace {

std::string Folder(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string BaseName(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string ErrnoText(int code) { return std::strerror(code); }

mode_t NewFileMode() {
  const mode_t mask = umask(0);
  umask(mask);
  return 0666 & ~mask;
}

// The named pending file, for the signal handler: one at a time, set and cleared on the main
// thread with the signals that read it blocked.
char g_named[PATH_MAX];
volatile std::sig_atomic_t g_has_named = 0;
constexpr int kCleanedSignals[] = {SIGINT, SIGTERM, SIGHUP};

void OnEndingSignal(int signal) {
  if (g_has_named != 0) unlink(g_named);
  // End as the signal would have ended the program.
  std::signal(signal, SIG_DFL);
  raise(signal);
}

class SignalsBlocked {
 public:
  SignalsBlocked() {
    sigset_t set;
    sigemptyset(&set);
    for (int s : kCleanedSignals) sigaddset(&set, s);
    pthread_sigmask(SIG_BLOCK, &set, &old_);
  }
  ~SignalsBlocked() { pthread_sigmask(SIG_SETMASK, &old_, nullptr); }

 private:
  sigset_t old_;
};

void RememberNamed(const std::string& path) {
  SignalsBlocked blocked;
  if (path.size() >= sizeof g_named) return;
  std::memcpy(g_named, path.c_str(), path.size() + 1);
  g_has_named = 1;
}

void ForgetNamed() {
  SignalsBlocked blocked;
  g_has_named = 0;
}

// A hidden name beside the output, made as an empty file.
Status MakeNamed(const std::string& final_path, std::string* name) {
  std::string pattern = Folder(final_path) + "/." + BaseName(final_path) + ".XXXXXX";
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  const int fd = mkstemp(buffer.data());
  if (fd < 0)
    return Status::Error("cannot write the output " + final_path + ": " + ErrnoText(errno),
                         FileFailureKind(errno));
  // mkstemp makes the file private; give it the mode a new file would get.
  fchmod(fd, NewFileMode());
  close(fd);
  *name = buffer.data();
  return Status::Ok();
}

}  // namespace

void PendingFile::CleanUpOnSignals() {
  struct sigaction action {};
  action.sa_handler = OnEndingSignal;
  sigemptyset(&action.sa_mask);
  for (int s : kCleanedSignals) {
    struct sigaction old {};
    // A signal the caller chose to ignore (nohup) stays ignored.
    if (sigaction(s, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) continue;
    sigaction(s, &action, nullptr);
  }
  std::signal(SIGXFSZ, SIG_IGN);
}

Status PendingFile::Check(const std::string& final_path, bool overwrite) {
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
  return Status::Ok();
}

Status PendingFile::Create(const std::string& final_path, bool overwrite,
                           std::unique_ptr<PendingFile>* file) {
  Status status = Check(final_path, overwrite);
  if (!status.ok()) return status;
  const int fd = open(Folder(final_path).c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, NewFileMode());
  if (fd < 0) {
    const int code = errno;
    // Kernels and file systems without unnamed files answer with one of these.
    if (code == EOPNOTSUPP || code == EISDIR || code == EINVAL || code == ENOSYS) {
      return CreateNamed(final_path, overwrite, file);
    }
    return Status::Error("cannot write the output " + final_path + ": " + ErrnoText(code),
                         FileFailureKind(code));
  }
  file->reset(new PendingFile(final_path, "/proc/self/fd/" + std::to_string(fd), overwrite, fd));
  return Status::Ok();
}

Status PendingFile::CreateNamed(const std::string& final_path, bool overwrite,
                                std::unique_ptr<PendingFile>* file) {
  Status status = Check(final_path, overwrite);
  if (!status.ok()) return status;
  std::string name;
  status = MakeNamed(final_path, &name);
  if (!status.ok()) return status;
  RememberNamed(name);
  file->reset(new PendingFile(final_path, name, overwrite, -1));
  return Status::Ok();
}

PendingFile::~PendingFile() {
  if (fd_ >= 0) close(fd_);
  if (fd_ < 0 && !committed_) {
    unlink(temp_path_.c_str());
    ForgetNamed();
  }
}

Status PendingFile::Place(const std::string& from) {
  int result = 0;
  if (overwrite_) {
    result = std::rename(from.c_str(), final_path_.c_str());
  } else {
    result = renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, final_path_.c_str(), RENAME_NOREPLACE);
    if (result != 0 && (errno == EINVAL || errno == ENOSYS)) {
      // A file system without the no-replace rename: a hard link refuses to replace as well.
      result = link(from.c_str(), final_path_.c_str());
      if (result == 0) unlink(from.c_str());
    }
  }
  if (result == 0) return Status::Ok();
  const int code = errno;
  if (code == EEXIST) {
    return Status::Error("the output " + final_path_ +
                         " appeared while rendering; it was left alone (give -y to overwrite it)");
  }
  return Status::Error("cannot move the finished output to " + final_path_ + ": " + ErrnoText(code),
                       FileFailureKind(code));
}

Status PendingFile::Commit() {
  if (fd_ < 0) {
    Status status = Place(temp_path_);
    if (!status.ok()) return status;
    committed_ = true;
    ForgetNamed();
    return Status::Ok();
  }
  if (fsync(fd_) != 0 && errno != EINVAL) {
    return Status::Error("cannot write the output " + final_path_ + ": " + ErrnoText(errno),
                         FileFailureKind(errno));
  }
  if (!overwrite_) {
    // A link never replaces: an output that appeared meanwhile is kept.
    if (linkat(AT_FDCWD, temp_path_.c_str(), AT_FDCWD, final_path_.c_str(), AT_SYMLINK_FOLLOW) ==
        0) {
      committed_ = true;
      return Status::Ok();
    }
    if (errno == EEXIST) {
      return Status::Error(
          "the output " + final_path_ +
          " appeared while rendering; it was left alone (give -y to overwrite it)");
    }
    return Status::Error(
        "cannot move the finished output to " + final_path_ + ": " + ErrnoText(errno),
        FileFailureKind(errno));
  }
  // Replacing: linked under a hidden name first, then renamed over the old file in one step.
  std::string name;
  for (int attempt = 0; attempt < 16 && name.empty(); ++attempt) {
    std::string candidate;
    Status status = MakeNamed(final_path_, &candidate);
    if (!status.ok()) return status;
    unlink(candidate.c_str());
    RememberNamed(candidate);
    if (linkat(AT_FDCWD, temp_path_.c_str(), AT_FDCWD, candidate.c_str(), AT_SYMLINK_FOLLOW) == 0) {
      name = candidate;
    } else if (errno != EEXIST) {
      const int code = errno;
      ForgetNamed();
      return Status::Error(
          "cannot move the finished output to " + final_path_ + ": " + ErrnoText(code),
          FileFailureKind(code));
    }
  }
  if (name.empty()) return Status::Retryable("cannot move the finished output to " + final_path_);
  Status status = Place(name);
  if (!status.ok()) unlink(name.c_str());
  ForgetNamed();
  if (status.ok()) committed_ = true;
  return status;
}

}  // namespace cli
