/*
 * Turns raised checks into messages and, by each check's level, drops, prints or keeps them. One
 * mutex guards both the levels and the kept reports, so checks may be raised from several threads.
 */
#include "headless/report/reporter.h"

#include <cstdio>

namespace headless {

CheckLevels::CheckLevels(Strictness all) { levels_.fill(all); }

CheckLevels& CheckLevels::Set(CheckId id, Strictness level) {
  levels_[static_cast<std::size_t>(id)] = level;
  return *this;
}

void Reporter::Raise(CheckId id, const std::string& detail) {
  const Check& check = CheckOf(id);
  std::string message = detail;
  // Detail "x" with fix "y" and name "handle-leaked" becomes "x; y [handle-leaked]"; an empty fix
  // leaves out the semicolon part.
  if (check.fix[0] != '\0') message += std::string("; ") + check.fix;
  message += std::string(" [") + check.name + "]";
  std::unique_lock<std::mutex> lock(mutex_);
  switch (levels_.Of(id)) {
    case Strictness::kOff: return;
    case Strictness::kWarn:
      // Printing needs nothing the mutex guards, so other threads are not held up by stderr.
      lock.unlock();
      std::fprintf(stderr, "headless host: %s\n", message.c_str());
      return;
    case Strictness::kFail: reports_.push_back(Report{id, std::move(message)}); return;
  }
}

std::vector<std::string> Reporter::Violations() const {
  std::lock_guard<std::mutex> lock(mutex_);
  std::vector<std::string> messages;
  for (const Report& report : reports_) messages.push_back(report.message);
  return messages;
}

// Entry i belongs to message i of Violations, provided nothing is raised or cleared between the
// two calls.
std::vector<CheckId> Reporter::Raised() const {
  std::lock_guard<std::mutex> lock(mutex_);
  std::vector<CheckId> ids;
  for (const Report& report : reports_) ids.push_back(report.id);
  return ids;
}

void Reporter::Clear() {
  std::lock_guard<std::mutex> lock(mutex_);
  reports_.clear();
}

void Reporter::SetLevel(CheckId id, Strictness level) {
  std::lock_guard<std::mutex> lock(mutex_);
  levels_.Set(id, level);
}

Strictness Reporter::LevelOf(CheckId id) const {
  std::lock_guard<std::mutex> lock(mutex_);
  return levels_.Of(id);
}

}  // namespace headless
