// Loads an effect library the way the host does and finds its entry point.
#pragma once

#include <string>

#include "hostapi/entry.h"

namespace headless {

class PluginLibrary {
 public:
  // Throws std::runtime_error, saying why, when the library or its entry point cannot be found.
  explicit PluginLibrary(const std::string& path);
  ~PluginLibrary();
  PluginLibrary(const PluginLibrary&) = delete;
  PluginLibrary& operator=(const PluginLibrary&) = delete;

  PF_EntryPointFunc entry() const { return entry_; }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
  void* module_ = nullptr;
  PF_EntryPointFunc entry_ = nullptr;
};

}  // namespace headless
