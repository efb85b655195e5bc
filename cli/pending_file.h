// An output written under a temporary name in its final folder and renamed into place only
// when complete, so that a failed run leaves neither a half-written file nor a damaged old one.
#pragma once

#include <memory>
#include <string>
#include <utility>

#include "cli/status.h"

namespace cli {

class PendingFile {
 public:
  // Fails when final_path exists and overwrite is false, or its folder cannot be written.
  static Status Create(const std::string& final_path, bool overwrite,
                       std::unique_ptr<PendingFile>* file);
  ~PendingFile();  // removes the temporary file unless it was committed
  PendingFile(const PendingFile&) = delete;
  PendingFile& operator=(const PendingFile&) = delete;

  const std::string& temp_path() const { return temp_path_; }
  const std::string& final_path() const { return final_path_; }

  // Moves the finished file to its final name (never over an existing file unless allowed).
  Status Commit();

 private:
  PendingFile(std::string final_path, std::string temp_path, bool overwrite)
      : final_path_(std::move(final_path)), temp_path_(std::move(temp_path)), overwrite_(overwrite) {}

  std::string final_path_;
  std::string temp_path_;
  bool overwrite_;
  bool committed_ = false;
};

}  // namespace cli
