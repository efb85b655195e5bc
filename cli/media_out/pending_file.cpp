#include "cli/media_out/pending_file.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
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

constexpr std::size_t kHiddenBaseBytes = 200;

std::string ErrnoText(int code) { return std::strerror(code); }

mode_t NewFileMode() {
  const mode_t mask = umask(0);
  umask(mask);
  return 0666 & ~mask;
}

// Every named pending file of the run, for the signal handler: a fixed table, since a batch
// writes many outputs at once and the handler may neither allocate nor lock. A slot is claimed,
// given the name's template, marked kCreating, and only then is the file made in it (mkstemp
// fills the name in place), so that no file exists unseen by the table. The handler first
// closes the table (no file is made after that), waits for the files being made, and unlinks
// every one. A thread marks and makes a file with the cleaned signals blocked, so the handler
// never waits for the thread it runs on.
constexpr std::size_t kSlots = 1024;
enum SlotState : int { kFree = 0, kClaimed = 1, kCreating = 2, kReady = 3 };
char g_named[kSlots][PATH_MAX];
std::atomic<int> g_state[kSlots];
std::atomic<bool> g_closed{false};
static_assert(std::atomic<int>::is_always_lock_free, "the signal handler reads the slots");
constexpr int kCleanedSignals[] = {SIGINT, SIGTERM, SIGHUP};

void OnEndingSignal(int signal) {
  g_closed.store(true);
  for (std::size_t i = 0; i < kSlots; ++i) {
    int state = g_state[i].load();
    while (state == kCreating) state = g_state[i].load();
    if (state == kReady) unlink(g_named[i]);
  }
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

// A slot holding pattern, marked kCreating; -1 when the table is full or the pattern too long
// (the file is then removed on every way out but a signal), -2 once a signal is ending the run.
// Called with the cleaned signals blocked.
int ClaimSlot(const std::string& pattern) {
  if (pattern.size() >= PATH_MAX) return -1;
  for (std::size_t i = 0; i < kSlots; ++i) {
    int expected = kFree;
    if (!g_state[i].compare_exchange_strong(expected, kClaimed)) continue;
    std::memcpy(g_named[i], pattern.c_str(), pattern.size() + 1);
    g_state[i].store(kCreating);
    if (g_closed.load()) {
      g_state[i].store(kFree);
      return -2;
    }
    return static_cast<int>(i);
  }
  return -1;
}

void ForgetNamed(int* slot) {
  if (*slot < 0) return;
  SignalsBlocked blocked;
  g_state[static_cast<std::size_t>(*slot)].store(kFree);
  *slot = -1;
}

// Set by the tests to take the path of file systems without unnamed files (FUSE, NFS).
bool NamedFilesForced() {
  const char* forced = std::getenv("VELMORANDASTINE_TEST_NAMED_PENDING");
  return forced != nullptr && std::strcmp(forced, "1") == 0;
}

// A hidden name beside the output, made as an empty file and kept in *slot of the table (-1
// when it is not).
Status MakeNamed(const std::string& final_path, std::string* name, int* slot) {
  // Shortened so that the hidden name fits wherever the output's own name does.
  const std::string base = BaseName(final_path).substr(0, kHiddenBaseBytes);
  const std::string pattern = Folder(final_path) + "/." + base + ".XXXXXX";
  std::vector<char> own(pattern.begin(), pattern.end());
  own.push_back('\0');
  SignalsBlocked blocked;
  *slot = ClaimSlot(pattern);
  if (*slot == -2) return Status::Error("cannot write the output " + final_path + ": stopped");
  char* buffer = *slot >= 0 ? g_named[*slot] : own.data();
  const int fd = mkstemp(buffer);
  if (fd < 0) {
    const int code = errno;
    if (*slot >= 0) g_state[static_cast<std::size_t>(*slot)].store(kFree);
    *slot = -1;
    return Status::Error("cannot write the output " + final_path + ": " + ErrnoText(code),
                         FileFailureKind(code));
  }
  if (*slot >= 0) g_state[static_cast<std::size_t>(*slot)].store(kReady);
  // mkstemp makes the file private; give it the mode a new file would get.
  fchmod(fd, NewFileMode());
  close(fd);
  *name = buffer;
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
  if (NamedFilesForced()) return CreateNamed(final_path, overwrite, file);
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
  int slot = -1;
  status = MakeNamed(final_path, &name, &slot);
  if (!status.ok()) return status;
  file->reset(new PendingFile(final_path, name, overwrite, -1));
  (*file)->slot_ = slot;
  return Status::Ok();
}

PendingFile::~PendingFile() {
  if (fd_ >= 0) close(fd_);
  if (fd_ < 0 && !committed_) unlink(temp_path_.c_str());
  ForgetNamed(&slot_);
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
    ForgetNamed(&slot_);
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
    Status status = MakeNamed(final_path_, &candidate, &slot_);
    if (!status.ok()) return status;
    unlink(candidate.c_str());
    if (linkat(AT_FDCWD, temp_path_.c_str(), AT_FDCWD, candidate.c_str(), AT_SYMLINK_FOLLOW) == 0) {
      name = candidate;
    } else {
      const int code = errno;
      ForgetNamed(&slot_);
      if (code == EEXIST) continue;
      return Status::Error(
          "cannot move the finished output to " + final_path_ + ": " + ErrnoText(code),
          FileFailureKind(code));
    }
  }
  if (name.empty()) return Status::Retryable("cannot move the finished output to " + final_path_);
  Status status = Place(name);
  if (!status.ok()) unlink(name.c_str());
  ForgetNamed(&slot_);
  if (status.ok()) committed_ = true;
  return status;
}

}  // namespace cli
