// The two builds of the plug-in that every scenario test runs against.
#pragma once

#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "headless/driver/host.h"

namespace velm_test {

struct Variant {
  std::string name;  // "64bit" or "32bit"
  bool is32 = false;
  std::string path;
};

inline std::ostream& operator<<(std::ostream& os, const Variant& v) { return os << v.name; }

// Paths come from VELM_PLUGIN_64 / VELM_PLUGIN_32 when set, else from the build. The Windows
// test build of one processor lists only that processor's library.
std::vector<Variant> AllVariants();

// A host with the variant's library loaded; every test ends with nothing reported against it.
class PluginTest : public ::testing::TestWithParam<Variant> {
 protected:
  void SetUp() override;
  void TearDown() override;
  bool Is32() const { return GetParam().is32; }

  std::unique_ptr<headless::Host> host_;
};

std::string VariantName(const ::testing::TestParamInfo<Variant>& info);

#define VELM_INSTANTIATE_FOR_BOTH_VARIANTS(Suite)                                          \
  INSTANTIATE_TEST_SUITE_P(Variants, Suite, ::testing::ValuesIn(velm_test::AllVariants()), \
                           velm_test::VariantName)

}  // namespace velm_test
