// Where the headless host says what a plug-in did wrong. Each check has its own strictness:
// under kFail a report is kept for the test to assert on, under kWarn (the command-line
// renderer) it is printed and forgotten, under kOff it is dropped.
#pragma once

#include <array>
#include <mutex>
#include <string>
#include <vector>

#include "headless/report/address.h"
#include "headless/report/check_catalogue.h"

namespace headless {

enum class Strictness { kFail, kWarn, kOff };

// A strictness for every check: one for all, and any check set apart.
class CheckLevels {
 public:
  CheckLevels(Strictness all = Strictness::kFail);  // NOLINT: one level reads as that for all
  CheckLevels& Set(CheckId id, Strictness level);
  Strictness Of(CheckId id) const { return levels_[static_cast<std::size_t>(id)]; }

 private:
  std::array<Strictness, kCheckCount> levels_;
};

class Reporter {
 public:
  explicit Reporter(CheckLevels levels) : levels_(levels) {}
  // Raises check id: detail says what the plug-in did; the catalogue's fix and the check's
  // name are added to it.
  void Raise(CheckId id, const std::string& detail);
  // The kept reports, in the order raised, and the checks they came from.
  std::vector<std::string> Violations() const;
  std::vector<CheckId> Raised() const;
  void Clear();
  void SetLevel(CheckId id, Strictness level);
  Strictness LevelOf(CheckId id) const;

 private:
  struct Report {
    CheckId id;
    std::string message;
  };
  mutable std::mutex mutex_;
  CheckLevels levels_;
  std::vector<Report> reports_;
};

}  // namespace headless
