// The suite cache and the world suite routines, against a scripted basic suite.
#include <map>
#include <string>
#include <utility>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "host/suite_cache.h"
#include "host/world_suite.h"

namespace {

using ::testing::ElementsAre;

// A basic suite whose answers a test scripts; it records every call. The plug-in's code calls
// through plain function pointers, so the script lives in one object reached by the thunks.
struct ScriptedBasic {
  std::map<std::string, const void*> offered;  // "name/version" -> table
  std::vector<std::string> calls;
  // The thunks get no context argument, so they reach the script through this pointer and use it
  // unchecked; one script may be alive at a time.
  static ScriptedBasic* current;

  static std::string Key(const char* name, A_long version) {
    return std::string(name) + "/" + std::to_string(version);
  }
  // Logs the request before looking it up, so refused requests show in the log too. A suite absent
  // from the map gives a null table and error 1.
  static SPErr Acquire(const char* name, A_long version, const void** suite) {
    current->calls.push_back("acquire " + Key(name, version));
    auto it = current->offered.find(Key(name, version));
    *suite = it == current->offered.end() ? nullptr : it->second;
    return *suite != nullptr ? kSPNoError : 1;
  }
  static SPErr Release(const char* name, A_long version) {
    current->calls.push_back("release " + Key(name, version));
    return kSPNoError;
  }

  // The body runs after basic has been zero-filled by its own initialiser, so the two thunks set
  // here stay and its other callbacks remain null.
  ScriptedBasic() {
    current = this;
    basic.AcquireSuite = Acquire;
    basic.ReleaseSuite = Release;
  }
  ~ScriptedBasic() { current = nullptr; }
  SPBasicSuite basic{};
};
ScriptedBasic* ScriptedBasic::current = nullptr;

const PF_HandleSuite kHandleTable{};
const PF_ANSISuite1 kAnsiTable{};

TEST(SuiteCache, AcquiresOnceAndReleasesEverySuiteWhenACodeIsThrown) {
  ScriptedBasic script;
  script.offered["PF Handle Suite/" + std::to_string(velm::kHandleSuiteId.version)] = &kHandleTable;
  script.offered["PF ANSI Suite/1"] = &kAnsiTable;
  PF_Err thrown = PF_Err_NONE;
  // The cache lives inside the try block, so its destructor has run, and its releases are logged,
  // before the handler and the checks below. The script is declared outside because those releases
  // go through it.
  try {
    velm::SuiteCache cache(&script.basic);
    EXPECT_EQ(&cache.Get<PF_HandleSuite>(), &kHandleTable);
    EXPECT_EQ(&cache.Get<PF_HandleSuite>(), &kHandleTable);
    EXPECT_EQ(&cache.Get<PF_ANSISuite1>(), &kAnsiTable);
    cache.Get<AEGP_UtilitySuite7>();  // not offered
  } catch (PF_Err err) {
    thrown = err;
  }
  EXPECT_EQ(thrown, PF_Err_BAD_CALLBACK_PARAM);
  const std::string handle = "PF Handle Suite/" + std::to_string(velm::kHandleSuiteId.version);
  // Two requests for the handle suite give one acquire, releases follow the order of acquisition,
  // and the refused utility suite is not released.
  EXPECT_THAT(script.calls, ElementsAre("acquire " + handle, "acquire PF ANSI Suite/1",
                                        "acquire AEGP Utility Suite/7", "release " + handle,
                                        "release PF ANSI Suite/1"));
}

TEST(SuiteCache, ANullBasicSuiteThrowsBeforeAnyCall) {
  PF_Err thrown = PF_Err_NONE;
  try {
    velm::SuiteCache cache(nullptr);
  } catch (PF_Err err) {
    thrown = err;
  }
  EXPECT_EQ(thrown, PF_Err_BAD_CALLBACK_PARAM);
}

TEST(SuiteCache, TryGetAnswersNullForAMissingSuiteAndDoesNotAskAgain) {
  ScriptedBasic script;
  script.offered["PF ANSI Suite/1"] = &kAnsiTable;
  PF_Err thrown = PF_Err_NONE;
  try {
    velm::SuiteCache cache(&script.basic);
    EXPECT_EQ(cache.TryGet<PF_ANSISuite1>(), &kAnsiTable);
    EXPECT_EQ(&cache.Get<PF_ANSISuite1>(), &kAnsiTable) << "one acquisition serves both";
    EXPECT_EQ(cache.TryGet<AEGP_EffectSuite2>(), nullptr);
    EXPECT_EQ(cache.TryGet<AEGP_EffectSuite2>(), nullptr);
    // Throwing here leaves the block and destroys the cache, which puts the release of the ANSI
    // suite in the log.
    cache.Get<AEGP_StreamSuite7>();  // refused, and thrown
  } catch (PF_Err err) {
    thrown = err;
  }
  EXPECT_EQ(thrown, PF_Err_BAD_CALLBACK_PARAM);
  // AEGP Effect Suite/2 was asked for twice but is logged once: a refusal is remembered as well as
  // a success.
  EXPECT_THAT(script.calls, ElementsAre("acquire PF ANSI Suite/1", "acquire AEGP Effect Suite/2",
                                        "acquire AEGP Stream Suite/7", "release PF ANSI Suite/1"));
}

TEST(SuiteCache, TryGetDoesNotAskAgainForASuiteGetWasRefused) {
  ScriptedBasic script;
  velm::SuiteCache cache(&script.basic);
  // EXPECT_THROW catches the exception in place, so the same cache goes on to the TryGet below.
  EXPECT_THROW(cache.Get<AEGP_EffectSuite2>(), PF_Err);
  EXPECT_EQ(cache.TryGet<AEGP_EffectSuite2>(), nullptr);
  EXPECT_THAT(script.calls, ElementsAre("acquire AEGP Effect Suite/2"));
}

// utils sprintf stand-in: the routines pass their message as the format.
A_long CopyFormat(A_char* buffer, const A_char* format, ...) {
  // Passing the message as the argument of %s keeps a percent sign in it literal, and at most 255
  // characters plus the terminator are written.
  return static_cast<A_long>(std::snprintf(buffer, 256, "%s", format));
}

struct WorldSuiteCase {
  const char* label;
  bool basic_present;
  bool offered;
  PF_Err acquire_err;
  const char* acquire_msg;
  PF_Err release_err;
  const char* release_msg;
};

TEST(WorldSuite, AcquisitionAndReleaseReportThroughReturnMsg) {
  const PF_WorldSuite2 world_table{};
  const WorldSuiteCase cases[] = {
      {"offered", true, true, PF_Err_NONE, "", PF_Err_NONE, ""},
      {"not offered", true, false, PF_Err_BAD_CALLBACK_PARAM, "Couldn't load suite.", PF_Err_NONE,
       ""},
      {"no basic suite", false, false, PF_Err_BAD_CALLBACK_PARAM, "Couldn't load suite.",
       PF_Err_BAD_CALLBACK_PARAM, "Couldn't release suite."},
  };
  for (const WorldSuiteCase& c : cases) {
    ScriptedBasic script;
    if (c.offered) script.offered["PF World Suite/2"] = &world_table;
    PF_UtilCallbacks utils{};
    utils.ansi.calls.sprintf = CopyFormat;
    PF_InData in{};
    in.utils = &utils;
    in.pica_basicP = c.basic_present ? &script.basic : nullptr;
    PF_OutData out{};
    // A bit set beforehand shows that a failed acquisition adds its flag and keeps the rest: 0x1
    // becomes 0x101.
    out.out_flags = 0x1;
    // Starts non-null, so the rows without a suite pass only if the routine itself stores null.
    const PF_WorldSuite2* suite = &world_table;
    EXPECT_EQ(velm::AcquireWorldSuite(&in, &out, &suite, "Couldn't load suite."), c.acquire_err)
        << c.label;
    EXPECT_EQ(suite, c.offered ? &world_table : nullptr) << c.label;
    EXPECT_STREQ(out.return_msg, c.acquire_msg) << c.label;
    EXPECT_EQ(out.out_flags, c.acquire_err ? 0x101 : 0x1) << c.label;
    PF_OutData released{};
    // In the row where the suite is not offered, release still succeeds because the scripted
    // Release accepts any name; only the null basic suite makes it fail.
    EXPECT_EQ(velm::ReleaseWorldSuite(&in, &released, "Couldn't release suite."), c.release_err)
        << c.label;
    EXPECT_STREQ(released.return_msg, c.release_msg) << c.label;
  }
}

TEST(WorldSuite, DefaultMessages) {
  PF_UtilCallbacks utils{};
  utils.ansi.calls.sprintf = CopyFormat;
  // The zero fill leaves pica_basicP null, so both calls below fail, and with no message argument
  // each must supply its own text.
  PF_InData in{};
  in.utils = &utils;
  PF_OutData out{};
  const PF_WorldSuite2* suite = nullptr;
  velm::AcquireWorldSuite(&in, &out, &suite);
  EXPECT_STREQ(out.return_msg, "Not able to acquire AEFX Suite.");
  // Reuses the same out, so the release message has to replace the acquisition message.
  velm::ReleaseWorldSuite(&in, &out);
  EXPECT_STREQ(out.return_msg, "Not able to release AEFX Suite.");
}

}  // namespace
