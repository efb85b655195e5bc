/*
 * Writes batch outcomes as JSON, one object a line, to a file that several processes may append
 * to. Open comes before Add; when no file is open, Add does nothing and reports success, so
 * callers need not ask whether a report was wanted.
 */
#include "cli/program/batch_report.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "cli/base/url_secrets.h"

namespace cli {
namespace {

std::string Quoted(const std::string& text) {
  std::string out = "\"";
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (byte < 0x20) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", byte);
      out += escaped;
    } else {
      out += c;
    }
  }
  return out + "\"";
}

std::string Number(double value, const char* format) {
  // JSON has no form for infinity or NaN.
  if (!std::isfinite(value)) return "null";
  char text[32];
  std::snprintf(text, sizeof text, format, value);
  return text;
}

const char* StateName(InputOutcome::State state) {
  switch (state) {
    case InputOutcome::State::kDone: return "done";
    case InputOutcome::State::kSkipped: return "skipped";
    case InputOutcome::State::kFailed: break;
  }
  // Outside the switch, so a value beyond the listed ones also reads as failed.
  return "failed";
}

const char* ClassName(const InputOutcome& outcome) {
  if (outcome.state != InputOutcome::State::kFailed) return "none";
  switch (outcome.status.kind()) {
    case FailureKind::kInput: return "permanent";
    case FailureKind::kRetryable: return "retryable";
    case FailureKind::kOther: break;
  }
  return "other";
}

}  // namespace

std::string ReportLine(const InputOutcome& o) {
  // A skipped input may say why (a folder's file that is not video, which has no output).
  const bool failed = o.state == InputOutcome::State::kFailed || !o.status.ok();
  // Every key is written on every line; an unknown value is null, not left out. Secrets are hidden
  // before quoting, on the text as it was given.
  std::string line =
      "{\"input\":" + Quoted(HidePathSecrets(o.input)) +
      ",\"output\":" + (o.output.empty() ? "null" : Quoted(HidePathSecrets(o.output))) +
      ",\"status\":\"" + StateName(o.state) + "\",\"class\":\"" + ClassName(o) +
      "\",\"exit_code\":" + std::to_string(o.exit_code) +
      ",\"error\":" + (failed ? Quoted(HideUrlSecrets(o.status.message())) : "null") +
      ",\"frames\":" + std::to_string(o.frames) + ",\"seconds\":" + Number(o.seconds, "%.3f") +
      ",\"output_bytes\":" + (o.output_bytes >= 0 ? std::to_string(o.output_bytes) : "null") +
      ",\"clip_seconds\":" + (o.clip_seconds >= 0 ? Number(o.clip_seconds, "%.3f") : "null") +
      ",\"clip_width\":" + std::to_string(o.clip_width) +
      ",\"clip_height\":" + std::to_string(o.clip_height) + "}\n";
  return line;
}

BatchReport::~BatchReport() {
  if (fd_ >= 0) close(fd_);
}

Status BatchReport::Open(const std::string& path) {
  if (path.empty()) return Status::Ok();
  path_ = path;
  // Without O_TRUNC, lines from earlier runs and other shards are kept.
  fd_ = open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (fd_ < 0) {
    return Status::Error("--report: cannot open " + path + ": " + std::strerror(errno));
  }
  return Status::Ok();
}

Status BatchReport::Add(const InputOutcome& outcome) {
  if (fd_ < 0) return Status::Ok();
  const std::string line = ReportLine(outcome);
  std::lock_guard<std::mutex> lock(mutex_);
  // One write: with O_APPEND the line lands whole after whatever the other shards wrote.
  ssize_t written = -1;
  // An interrupted write that returns -1 has written nothing, so repeating it cannot double a
  // line. A short write is not continued: the rest could land after another process's line.
  do {
    written = write(fd_, line.data(), line.size());
  } while (written < 0 && errno == EINTR);
  if (written != static_cast<ssize_t>(line.size())) {
    return Status::Retryable("cannot write the report " + path_ + ": " +
                             (written < 0 ? std::strerror(errno) : "the disk took part of a line"));
  }
  return Status::Ok();
}

}  // namespace cli
