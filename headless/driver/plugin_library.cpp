/*
 * Loads a library and looks up its entry point by name, once for Windows and once for systems with
 * dlopen. Construction either yields a usable entry point or throws, and the destructor unloads
 * the module, after which a pointer obtained from entry() must not be called.
 */
#include "headless/driver/plugin_library.h"

#include <stdexcept>

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace headless {

#if defined(_WIN32)

PluginLibrary::PluginLibrary(const std::string& path) : path_(path) {
  HMODULE module = LoadLibraryA(path.c_str());
  if (module == nullptr) {
    throw std::runtime_error("cannot load " + path + " (error " + std::to_string(GetLastError()) +
                             ")");
  }
  module_ = module;
  entry_ = reinterpret_cast<PF_EntryPointFunc>(
      reinterpret_cast<void*>(GetProcAddress(module, PF_ENTRY_POINT_NAME)));
  if (entry_ == nullptr) {
    // The destructor does not run when a constructor throws, so the module is freed here.
    FreeLibrary(module);
    throw std::runtime_error(path + " exports no " PF_ENTRY_POINT_NAME);
  }
}

PluginLibrary::~PluginLibrary() { FreeLibrary(static_cast<HMODULE>(module_)); }

#else

PluginLibrary::PluginLibrary(const std::string& path) : path_(path) {
  // RTLD_NOW makes unresolved symbols fail here instead of during a later call; RTLD_LOCAL keeps
  // the library's symbols from resolving those of others.
  module_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (module_ == nullptr) throw std::runtime_error("cannot load " + path + ": " + dlerror());
  entry_ = reinterpret_cast<PF_EntryPointFunc>(dlsym(module_, PF_ENTRY_POINT_NAME));
  if (entry_ == nullptr) {
    dlclose(module_);
    throw std::runtime_error(path + " exports no " PF_ENTRY_POINT_NAME);
  }
}

PluginLibrary::~PluginLibrary() { dlclose(module_); }

#endif

}  // namespace headless
