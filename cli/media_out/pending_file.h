// An output written where it will live but out of sight until complete, so that a failed or
// interrupted run leaves neither a half-written file nor a damaged old one. On Linux the file
// is made unnamed in the target folder (O_TMPFILE) and linked into place when complete: not
// even SIGKILL leaves anything behind. Where that is not available it has a hidden temporary
// name beside the output, removed on every error path and on SIGINT, SIGTERM and SIGHUP,
// every one of them at once when many are pending. VELMORANDASTINE_TEST_NAMED_PENDING=1 in the
// environment makes every file named, as there, for the tests.
#pragma once

#include <memory>
#include <string>
#include <utility>

#include "cli/base/status.h"

namespace cli {

class PendingFile {
 public:
  // Fails when final_path exists and overwrite is false, or its folder cannot be written.
  static Status Create(const std::string& final_path, bool overwrite,
                       std::unique_ptr<PendingFile>* file);
  // As Create, always with a named temporary file (what happens where O_TMPFILE is missing).
  static Status CreateNamed(const std::string& final_path, bool overwrite,
                            std::unique_ptr<PendingFile>* file);
  ~PendingFile();  // drops the file unless it was committed
  PendingFile(const PendingFile&) = delete;
  PendingFile& operator=(const PendingFile&) = delete;

  // Where writers open the file (for an unnamed file, its /proc/self/fd path).
  const std::string& temp_path() const { return temp_path_; }
  const std::string& final_path() const { return final_path_; }
  bool unnamed() const { return fd_ >= 0; }

  // Moves the finished file to its final name (never over an existing file unless allowed).
  Status Commit();

  // From now on the catchable signals that end the program (SIGINT, SIGTERM, SIGHUP) first
  // remove every named pending file; the program still ends by the signal, so its exit status
  // is 128 + the signal's number. A file-size limit makes writes fail (EFBIG) instead of killing
  // the program, so that the error path cleans up. Called at the program's start (again
  // changes nothing).
  static void CleanUpOnSignals();

 private:
  PendingFile(std::string final_path, std::string temp_path, bool overwrite, int fd)
      : final_path_(std::move(final_path)),
        temp_path_(std::move(temp_path)),
        overwrite_(overwrite),
        fd_(fd) {}
  static Status Check(const std::string& final_path, bool overwrite);
  Status Place(const std::string& from);

  std::string final_path_;
  std::string temp_path_;
  bool overwrite_;
  int fd_ = -1;  // the unnamed file, when there is one
  bool committed_ = false;
  int slot_ = -1;  // where the signal handler finds the named file now pending, or -1
};

}  // namespace cli
