/*
 * Picks one path for the effect library and checks that it can be loaded as one. LocatePlugin
 * returns the first source that applies: the option, the environment variable, two places found
 * from the running program's folder, then the path fixed at build time. Only those two places are
 * tested for a readable file, so ProbePlugin has to catch a missing file from the others.
 */
#include "cli/program/plugin_locator.h"

#include <cstdlib>

#include <dlfcn.h>
#include <limits.h>
#include <unistd.h>

#include "hostapi/entry.h"

#ifndef VELM_BUILT_PLUGIN_PATH
#define VELM_BUILT_PLUGIN_PATH ""
#endif
// Where an installation keeps the library, relative to the program's folder.
#ifndef VELM_INSTALLED_PLUGIN_FOLDER
#define VELM_INSTALLED_PLUGIN_FOLDER "../lib/velmorandastine"
#endif

namespace cli {
namespace {

std::string ProgramFolder() {
  char path[PATH_MAX];
  // readlink writes no terminating zero, so n alone gives the string its length.
  const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
  if (n <= 0) return "";
  const std::string exe(path, static_cast<std::size_t>(n));
  const std::size_t slash = exe.find_last_of('/');
  return slash == std::string::npos ? "" : exe.substr(0, slash);
}

// dlopen searches the library path for a bare name; a file named by the user is meant as given.
std::string AsFilePath(const std::string& path) {
  // "effect.so" becomes "./effect.so", while "lib/effect.so" stays as it is.
  return path.find('/') == std::string::npos ? "./" + path : path;
}

}  // namespace

std::string LocatePlugin(const std::string& option) {
  if (!option.empty()) return AsFilePath(option);
  const char* env = std::getenv(kPluginEnvironment);
  if (env != nullptr && *env != '\0') return AsFilePath(env);
  const std::string folder = ProgramFolder();
  if (!folder.empty()) {
    const std::string beside = folder + "/" + kPluginFileName;
    if (access(beside.c_str(), R_OK) == 0) return beside;
    const std::string installed = folder + "/" VELM_INSTALLED_PLUGIN_FOLDER "/" + kPluginFileName;
    char resolved[PATH_MAX];
    if (access(installed.c_str(), R_OK) == 0) {
      // Resolving takes the ".." out of the path; should it fail, the readable path still serves.
      return realpath(installed.c_str(), resolved) != nullptr ? resolved : installed;
    }
  }
  return VELM_BUILT_PLUGIN_PATH;
}

Status ProbePlugin(const std::string& path) {
  if (path.empty()) return Status::Error("no plug-in library found; give --plugin PATH");
  if (access(path.c_str(), R_OK) != 0) {
    return Status::Error("the plug-in library " + path +
                         " cannot be read (give --plugin PATH or set " + kPluginEnvironment + ")");
  }
  // RTLD_NOW binds every symbol here, so an undefined function shows up as a load error, not at
  // its first call.
  void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (module == nullptr) {
    const char* why = dlerror();
    return Status::Error("the plug-in library " + path +
                         " cannot be loaded: " + (why != nullptr ? why : "unknown"));
  }
  const bool has_entry = dlsym(module, PF_ENTRY_POINT_NAME) != nullptr;
  dlclose(module);
  if (!has_entry)
    return Status::Error(path + " is not the effect: it exports no " PF_ENTRY_POINT_NAME);
  return Status::Ok();
}

}  // namespace cli
