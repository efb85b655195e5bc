// The report of a batch: JSON Lines, one object per input as it finishes, for a scheduler or a
// script to read. Each line is written with one write() on a file opened with O_APPEND, so that
// several processes (the shards of a job array on one shared file system, or on one machine)
// can append to one report without tearing each other's lines.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>

#include "cli/base/status.h"

namespace cli {

// What one input came to.
struct InputOutcome {
  std::string input, output;
  enum class State { kDone, kSkipped, kFailed } state = State::kDone;
  Status status = Status::Ok();  // a failure's class and message
  int exit_code = 0;             // the code this input alone would exit with
  std::int64_t frames = 0;       // clip frames on the output (the cells of every sheet)
  double seconds = 0;
  std::int64_t output_bytes = -1;  // -1: no output
  double clip_seconds = -1;        // -1: the clip was not opened
  int clip_width = 0, clip_height = 0;
};

// The object's line, with every URL's secrets hidden; a newline ends it.
std::string ReportLine(const InputOutcome& outcome);

class BatchReport {
 public:
  BatchReport() = default;
  ~BatchReport();
  BatchReport(const BatchReport&) = delete;
  BatchReport& operator=(const BatchReport&) = delete;

  // Opens path for appending, creating it when missing; an empty path writes nothing.
  Status Open(const std::string& path);
  // One line, in one write; fails when the file cannot take it.
  Status Add(const InputOutcome& outcome);

 private:
  std::mutex mutex_;  // the threads of one batch, one line at a time
  std::string path_;
  int fd_ = -1;
};

}  // namespace cli
