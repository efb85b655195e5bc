/*
 * Chooses which plug-in libraries the tests load and gives each test a fresh host for its variant.
 * The build's macros decide which variants exist, and the environment can redirect their paths.
 * TearDown turns whatever the host reported into a test failure.
 */
#include "tests/support/plugin_variants.h"

#include <cstdlib>

namespace velm_test {
namespace {

std::string FromEnv(const char* name, const char* fallback) {
  const char* value = std::getenv(name);
  // A variable set to an empty string counts as unset.
  return value != nullptr && *value != '\0' ? value : fallback;
}

}  // namespace

// A native build tests both variants; a Windows test build only its own processor's library.
std::vector<Variant> AllVariants() {
  std::vector<Variant> variants;
#if defined(VELM_TEST_64)
  variants.push_back(Variant{"64bit", false, FromEnv("VELM_PLUGIN_64", VELM_PLUGIN64_PATH)});
#endif
#if defined(VELM_TEST_32)
  variants.push_back(Variant{"32bit", true, FromEnv("VELM_PLUGIN_32", VELM_PLUGIN32_PATH)});
#endif
  return variants;
}

std::string VariantName(const ::testing::TestParamInfo<Variant>& info) {
  return "v" + info.param.name;
}

void PluginTest::SetUp() { host_ = std::make_unique<headless::Host>(GetParam().path); }

void PluginTest::TearDown() {
  // TearDown runs even after a failed SetUp, when there may be no host to ask.
  if (host_ == nullptr) return;
  EXPECT_THAT(host_->Violations(), ::testing::IsEmpty()) << "what the headless host reported";
}

}  // namespace velm_test
