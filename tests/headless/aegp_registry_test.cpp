// The host's AEGP bookkeeping: ids, counted references, and the controls' flags per instance.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "headless/driver/host.h"
#include "headless/stores/aegp_registry.h"

namespace {

using headless::AegpRegistry;
using headless::ReferenceKind;

TEST(AegpRegistry, HandsOutADistinctIdPerRegistrationAndRemembersTheName) {
  AegpRegistry registry;
  const AEGP_PluginID a = registry.Register("Error!");
  const AEGP_PluginID b = registry.Register("Other");
  EXPECT_EQ(a, AegpRegistry::kFirstPluginId);
  EXPECT_NE(a, b);
  EXPECT_EQ(registry.NameOf(a), "Error!");
  EXPECT_EQ(registry.NameOf(b), "Other");
  EXPECT_FALSE(registry.IsRegistered(0));
  EXPECT_EQ(registry.NameOf(0), std::nullopt);
}

TEST(AegpRegistry, ReferencesAreCountedUntilDisposedOfOnce) {
  AegpRegistry registry;
  headless::Instance instance;
  // The last argument is the maker's id, which LiveMadeBy filters on: 7 makes the effect and one
  // stream, 8 the other stream. The effect reference belongs to no single parameter, hence index
  // -1.
  const void* effect = registry.NewReference(ReferenceKind::kEffect, &instance, -1, 7);
  const void* stream = registry.NewReference(ReferenceKind::kStream, &instance, 4, 7);
  const void* later = registry.NewReference(ReferenceKind::kStream, &instance, 5, 8);
  EXPECT_EQ(registry.LiveCount(), 3);
  ASSERT_EQ(registry.LiveMadeBy(7).size(), 2u);
  EXPECT_EQ(registry.Find(stream)->index, 4);
  EXPECT_EQ(registry.Find(stream)->kind, ReferenceKind::kStream);

  // Disposing marks the entry and keeps it, so the registry can tell a second dispose from a first
  // and Find still answers. The pointer to the instance is refused because it was never handed out
  // as a reference.
  EXPECT_TRUE(registry.Dispose(stream));
  EXPECT_FALSE(registry.Dispose(stream)) << "a second dispose is refused";
  EXPECT_FALSE(registry.Dispose(&instance)) << "not a reference";
  EXPECT_TRUE(registry.Find(stream)->disposed) << "a disposed reference stays known";
  // Of the two made by 7 only the effect is left, and the one made by 8 is untouched, so the total
  // falls from 3 to 2.
  const auto live = registry.LiveMadeBy(7);
  ASSERT_EQ(live.size(), 1u);
  EXPECT_EQ(live[0].first, effect);
  EXPECT_EQ(registry.LiveCount(), 2);
  EXPECT_EQ(registry.LiveMadeBy(8).at(0).first, later);
}

// Flags are keyed by the instance's address together with the parameter index, so neither another
// parameter of the same instance nor the same parameter of another instance sees them.
TEST(AegpRegistry, FlagsAreKeptPerInstanceAndParameter) {
  AegpRegistry registry;
  headless::Instance one, two;
  registry.SetStreamFlag(&one, 3, AEGP_DynStreamFlag_HIDDEN, true);
  // A second bit beside HIDDEN, set so that the last check can tell clearing one bit from
  // resetting the whole value.
  registry.SetStreamFlag(&one, 3, 0x8, true);
  EXPECT_TRUE(registry.Hidden(one, 3));
  EXPECT_FALSE(registry.Hidden(one, 4));
  EXPECT_FALSE(registry.Hidden(two, 3));
  registry.SetStreamFlag(&one, 3, AEGP_DynStreamFlag_HIDDEN, false);
  EXPECT_FALSE(registry.Hidden(one, 3));
  EXPECT_EQ(registry.StreamFlags(one, 3), 0x8) << "clearing one flag keeps the others";
}

}  // namespace
