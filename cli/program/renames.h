// Paths the user never gave (an unnamed pending file, a copy of standard input) and the names
// the user knows them by, for every message of one input's run.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "cli/base/status.h"

namespace cli {

class Renames {
 public:
  void Add(std::string hidden, std::string shown) {
    pairs_.emplace_back(std::move(hidden), std::move(shown));
  }
  std::string InUsersWords(std::string text) const {
    for (const auto& [hidden, shown] : pairs_) {
      for (std::size_t at = text.find(hidden); at != std::string::npos;
           at = text.find(hidden, at + shown.size())) {
        text.replace(at, hidden.size(), shown);
      }
    }
    return text;
  }
  Status InUsersWords(const Status& status) const {
    return status.ok() ? status : status.Reworded(InUsersWords(status.message()));
  }

 private:
  std::vector<std::pair<std::string, std::string>> pairs_;
};

}  // namespace cli
