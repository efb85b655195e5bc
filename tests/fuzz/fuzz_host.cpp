/*
 * Keeps both plug-in libraries open by holding a dlopen handle that is never closed, and turns
 * anything the host reports into an abort, which the fuzzer records as a crash.
 */
#include "tests/fuzz/fuzz_host.h"

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>

namespace velm_fuzz {
namespace {

// One extra reference to each library for the process's life.
struct Resident {
  std::string path;
  explicit Resident(const char* p) : path(p) {
    if (dlopen(p, RTLD_NOW | RTLD_LOCAL) == nullptr) {
      std::fprintf(stderr, "cannot load %s: %s\n", p, dlerror());
      std::abort();
    }
  }
};

}  // namespace

const std::string& PluginPath(bool is32) {
  // Both libraries load on the first call, whichever is asked for, and the returned reference
  // stays valid because the statics live until exit.
  static const Resident plugin64(VELM_PLUGIN64_PATH);
  static const Resident plugin32(VELM_PLUGIN32_PATH);
  return is32 ? plugin32.path : plugin64.path;
}

void CheckNoViolations(const headless::Host& host, const char* when) {
  const std::vector<std::string> violations = host.Violations();
  if (violations.empty()) return;
  for (const std::string& v : violations) std::fprintf(stderr, "%s: %s\n", when, v.c_str());
  std::abort();
}

}  // namespace velm_fuzz
